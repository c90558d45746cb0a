#include "backends/atspi/AtspiBridge.h"

#include "backends/atspi/Connection.h"
#include "backends/atspi/Events.h"
#include "backends/atspi/Keys.h"
#include "backends/atspi/Root.h"
#include "backends/atspi/StatusWatch.h"

namespace Fw {

namespace {

// Messages read from each bus in one round; a flood is read over several rounds, the loop
// handling the windows' own events in between.
constexpr int BUDGET = 256;

} // namespace

class TAtspiBridge::TImpl {
public:
    explicit TImpl(std::string appName) : FRoot(std::move(appName))
    {
        Process();
    }

    ~TImpl() { Leave(); }

    void AddWindow(IAtspiWindow& window, bool active)
    {
        TAtspiWindowEntry& entry = FRoot.AddWindow(window, active);
        entry.Sink = std::make_unique<TSink>(*this, entry.Number);
        if (!FConnection)
            return;
        Attach(entry);
        FEvents.WindowAdded(entry);
    }

    void RemoveWindow(IAtspiWindow& window)
    {
        TAtspiWindowEntry* entry = FRoot.Find(window);
        if (entry == nullptr)
            return;
        if (IAccessibleTree* tree = entry->Tree())
            tree->AttachSink(nullptr);
        if (FConnection)
            FEvents.WindowRemoving(*entry);
        FKeys.Drop(entry->Number);
        FRoot.RemoveWindow(*entry);
    }

    void WindowActivated(IAtspiWindow& window, bool active)
    {
        TAtspiWindowEntry* entry = FRoot.Find(window);
        if (entry == nullptr || entry->Active == active)
            return;
        entry->Active = active;
        if (FConnection)
            FEvents.WindowActivated(*entry, active);
    }

    [[nodiscard]] bool WantsKeys() const { return FKeys.Listening(); }

    bool OfferKey(IAtspiWindow& window, const TAtspiKey& key, const std::optional<TKeyEvent>& event)
    {
        const TAtspiWindowEntry* entry = FRoot.Find(window);
        return entry != nullptr && FKeys.Offer(*entry, key, event);
    }

    void Process()
    {
        // Questions that signals call for are asked once their flood has been read, so that however
        // many came, one question goes out.
        const bool statusMore = FStatus.Process(BUDGET);
        const bool connectionMore = FConnection && FConnection->Process(BUDGET);
        FMore = statusMore || connectionMore;
        if (!statusMore)
            FStatus.Refresh();
        Follow(FStatus.Address());
        if (FConnection && !connectionMore)
            FConnection->Refresh();
        // Every answer of this round is out: what they asked for may hold the UI thread now, and
        // may come back here from a loop of its own (a box). Only numbers are walked: a window
        // may come or go meanwhile.
        FKeys.Deliver(FRoot);
        for (const int number : FRoot.TakeActionRequests())
            if (const TAtspiWindowEntry* entry = FRoot.Find(number))
                if (IAccessibleTree* tree = entry->Tree())
                    tree->RunRequestedActions();
    }

    [[nodiscard]] std::vector<TBusPoll> Polls() const
    {
        std::vector<TBusPoll> polls{FStatus.Poll()};
        if (FConnection)
            polls.push_back(FConnection->Poll());
        if (FMore)
            for (TBusPoll& poll : polls)
                poll.DeadlineUsec = 0;
        return polls;
    }

private:
    class TSink : public IAccessibleSink {
    public:
        TSink(TImpl& impl, int window) : FImpl(impl), FWindow(window) {}
        void Notify(const TAccEvent& event) override { FImpl.Notify(FWindow, event); }

    private:
        TImpl& FImpl;
        int FWindow;
    };

    void Notify(int number, const TAccEvent& event)
    {
        TAtspiWindowEntry* entry = FRoot.Find(number);
        if (entry == nullptr)
            return;
        FEvents.Notify(*entry, event);
        // Keys that waited for the screen reader while a handler ran belong to nobody now, as the
        // input that queued up meanwhile does.
        if (event.Kind == TAccEvent::TKind::BusyChanged && !event.On)
            FKeys.Drop(number);
    }

    // Joins the accessibility bus at `address`, or leaves it while that is empty. A connection that
    // broke is not made again until the switches or the address change.
    void Follow(const std::string& address)
    {
        if (FConnection && (FConnection->Address() != address || !FConnection->Open())) {
            FBroken = FConnection->Open() ? std::string() : FConnection->Address();
            Leave();
        }
        if (address != FBroken)
            FBroken.clear();
        if (FConnection || address.empty() || address == FBroken)
            return;
        FConnection = std::make_unique<TAtspiConnection>(address, FRoot, FEvents, FKeys);
        if (!FConnection->Open()) {
            FConnection.reset();
            FBroken = address;
            return;
        }
        for (TAtspiWindowEntry* entry : FRoot.Windows())
            Attach(*entry);
    }

    void Attach(TAtspiWindowEntry& entry)
    {
        if (IAccessibleTree* tree = entry.Tree()) {
            tree->AttachSink(entry.Sink.get());
            entry.Focused = tree->FocusedNode();
        }
    }

    void Leave()
    {
        for (TAtspiWindowEntry* entry : FRoot.Windows())
            entry->Tree()->AttachSink(nullptr);
        FConnection.reset();
    }

    TAtspiRoot FRoot;
    TAtspiEvents FEvents{FRoot};
    TAtspiKeys FKeys;
    TStatusWatch FStatus;
    std::unique_ptr<TAtspiConnection> FConnection;
    std::string FBroken;
    bool FMore = false;  // a flood was left for the next round
};

TAtspiBridge::TAtspiBridge(std::string appName) : FImpl(std::make_unique<TImpl>(std::move(appName)))
{
}

TAtspiBridge::~TAtspiBridge() = default;

void TAtspiBridge::AddWindow(IAtspiWindow& window, bool active) { FImpl->AddWindow(window, active); }
void TAtspiBridge::RemoveWindow(IAtspiWindow& window) { FImpl->RemoveWindow(window); }
void TAtspiBridge::WindowActivated(IAtspiWindow& window, bool active) { FImpl->WindowActivated(window, active); }
bool TAtspiBridge::WantsKeys() const { return FImpl->WantsKeys(); }

bool TAtspiBridge::OfferKey(IAtspiWindow& window, const TAtspiKey& key, const std::optional<TKeyEvent>& event)
{
    return FImpl->OfferKey(window, key, event);
}

void TAtspiBridge::Process() { FImpl->Process(); }
std::vector<TBusPoll> TAtspiBridge::Polls() const { return FImpl->Polls(); }

} // namespace Fw
