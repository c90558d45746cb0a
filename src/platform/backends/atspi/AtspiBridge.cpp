#include "backends/atspi/AtspiBridge.h"

#include "backends/atspi/Connection.h"
#include "backends/atspi/Events.h"
#include "backends/atspi/Keys.h"
#include "backends/atspi/Root.h"
#include "backends/atspi/StatusWatch.h"

#include <algorithm>
#include <climits>

namespace Fw {

namespace {

// Messages read from each bus in one round; a flood is read over several rounds, the loop
// handling the windows' own events in between.
constexpr int BUDGET = 256;
// How long a bus that could not be joined is left before it is tried again: a daemon that refuses
// or drops us costs one connection a second at most.
constexpr std::uint64_t REJOIN_PAUSE_USEC = 1000000;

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

    void OfferDiscardedKey(IAtspiWindow& window, const TAtspiKey& key)
    {
        if (FRoot.Find(window) == nullptr)
            return;
        FKeys.OfferDiscarded(key);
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
        // A bus that could not be joined or broke is tried again at its time: no socket, a deadline.
        if (!FBroken.empty())
            polls.push_back({-1, 0, FRetryUsec});
        if (FMore)
            for (TBusPoll& poll : polls)
                poll.DeadlineUsec = 0;
        return polls;
    }

    [[nodiscard]] std::uint64_t NextDeadline() const
    {
        std::uint64_t deadline = UINT64_MAX;
        for (const TBusPoll& poll : Polls())
            deadline = std::min(deadline, poll.DeadlineUsec);
        return deadline;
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

    // Joins the accessibility bus at `address`, or leaves it while that is empty. A bus that could
    // not be joined, or whose connection broke, is tried again REJOIN_PAUSE_USEC later, for as
    // long as it is the one to join: a bus daemon that is started again at the same address (the
    // session's accessibility restarted) has the windows back.
    void Follow(const std::string& address)
    {
        if (FConnection && (FConnection->Address() != address || !FConnection->Open())) {
            if (!FConnection->Open())
                Broke(FConnection->Address());
            Leave();
        }
        if (address != FBroken)
            FBroken.clear();
        if (FConnection || address.empty() || (address == FBroken && MonotonicUsec() < FRetryUsec))
            return;
        FConnection = std::make_unique<TAtspiConnection>(address, FRoot, FEvents, FKeys);
        if (!FConnection->Open()) {
            FConnection.reset();
            Broke(address);
            return;
        }
        for (TAtspiWindowEntry* entry : FRoot.Windows())
            Attach(*entry);
    }

    void Broke(const std::string& address)
    {
        FBroken = address;
        FRetryUsec = MonotonicUsec() + REJOIN_PAUSE_USEC;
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
    // The address whose connection could not be made or broke, and when to try it again.
    std::string FBroken;
    std::uint64_t FRetryUsec = 0;  // CLOCK_MONOTONIC microseconds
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

void TAtspiBridge::OfferDiscardedKey(IAtspiWindow& window, const TAtspiKey& key)
{
    FImpl->OfferDiscardedKey(window, key);
}

void TAtspiBridge::Process() { FImpl->Process(); }
std::vector<TBusPoll> TAtspiBridge::Polls() const { return FImpl->Polls(); }

std::chrono::steady_clock::time_point TAtspiBridge::NextDeadline() const
{
    // steady_clock is CLOCK_MONOTONIC, the clock of sd-bus's deadlines.
    const std::uint64_t usec = FImpl->NextDeadline();
    if (usec == UINT64_MAX)
        return std::chrono::steady_clock::time_point::max();
    return std::chrono::steady_clock::time_point(std::chrono::microseconds(usec));
}

int TAtspiBridge::PollTimeoutMs() const
{
    const std::uint64_t deadline = FImpl->NextDeadline();
    if (deadline == UINT64_MAX)
        return -1;
    const std::uint64_t now = MonotonicUsec();
    // Rounded up: a wait that ends just before the deadline would find nothing due and wait again.
    return deadline <= now ? 0 : static_cast<int>(std::min<std::uint64_t>((deadline - now + 999) / 1000, INT_MAX));
}

} // namespace Fw
