// The AT-SPI bridge in process, serving the main window on a D-Bus daemon of the test's own, with
// the registry (and, where it matters, the bus launcher) played by the test: when a key reaches the
// window as the screen reader answers, what the registry hears, what the bridge announces and
// answers, which switches turn it on, and a bus that comes back. The loop here is a platform
// half's: it waits on the bridge's sockets and deadlines (Polls), and nothing else.

#include "app/AppFixture.h"
#include "backends/atspi/AtspiBridge.h"
#include "backends/atspi/Bus.h"
#include "backends/atspi/Keys.h"
#include "backends/atspi/ObjectPath.h"

#include <systemd/sd-bus.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* DBUS_DAEMON = "/usr/bin/dbus-daemon";

// A dbus-daemon of the test's own at a socket of its own, killed with the test (or with the test's
// process, whatever ends it).
class TBusDaemon {
public:
    explicit TBusDaemon(std::string socket) : FSocket(std::move(socket)) { Start(); }
    ~TBusDaemon() { Kill(); }
    TBusDaemon(const TBusDaemon&) = delete;
    TBusDaemon& operator=(const TBusDaemon&) = delete;

    [[nodiscard]] std::string Address() const { return "unix:path=" + FSocket; }

    // Starts it, and returns once it listens (it prints its address then).
    void Start()
    {
        std::filesystem::remove(FSocket);
        // Everything the child needs is made before the fork: the bridge's thread may hold a lock
        // of the allocator meanwhile.
        const std::string address = "--address=" + Address();
        const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3",
                              address.c_str(), nullptr};
        // It says, harmlessly, that it cannot raise its limit on open files, and more of the kind;
        // what matters shows in the tests. It has no runtime folder of the test's.
        std::vector<const char*> env;
        for (char** entry = environ; *entry != nullptr; ++entry)
            if (std::string_view(*entry).substr(0, 16) != "XDG_RUNTIME_DIR=")
                env.push_back(*entry);
        env.push_back(nullptr);
        const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
        int ready[2];
        ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
        FPid = fork();
        ASSERT_GE(FPid, 0);
        if (FPid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // In this order: `quiet` may be descriptor 3 itself.
            dup2(quiet, 2);
            dup2(ready[1], 3);
            execve(DBUS_DAEMON, const_cast<char* const*>(argv), const_cast<char* const*>(env.data()));
            _exit(127);
        }
        close(quiet);
        close(ready[1]);
        pollfd fd{ready[0], POLLIN, 0};
        char line[512];
        const bool printed = poll(&fd, 1, 10000) == 1 && read(ready[0], line, sizeof line) > 0;
        close(ready[0]);
        ASSERT_TRUE(printed) << "dbus-daemon did not start";
    }

    void Kill()
    {
        if (FPid <= 0)
            return;
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
        FPid = -1;
    }

private:
    std::string FSocket;
    pid_t FPid = -1;
};

// A signal of the bridge's AT-SPI events: (siiv...) read as far as the tests need.
struct TEvent {
    std::string Member;
    std::string Path;
    std::string Detail;
    int Detail1 = 0;
    int Detail2 = 0;
    std::string Text;  // the value, where it is a string
};

// A key as the registry heard it in NotifyListenersSync.
struct THeardKey {
    bool Pressed = false;
    int Keysym = 0;
    std::string Text;
    bool AnswerAsked = true;
};

// The accessibility registry and the bus launcher as the bridge talks to them, on one connection:
// it embeds the application, has one keystroke listener, answers keys as told, and tells the
// switches of org.a11y.Status and the accessibility bus's address.
class TRegistry {
public:
    enum class TAnswer { Pass, Consume, Never };

    explicit TRegistry(const std::string& address)
    {
        sd_bus* raw = nullptr;
        EXPECT_GE(sd_bus_new(&raw), 0);
        FBus.reset(raw);
        EXPECT_GE(sd_bus_set_address(raw, address.c_str()), 0);
        EXPECT_GE(sd_bus_set_bus_client(raw, 1), 0);
        EXPECT_GE(sd_bus_start(raw), 0);
        EXPECT_GE(sd_bus_request_name(raw, "org.a11y.atspi.Registry", 0), 0);
        EXPECT_GE(sd_bus_add_fallback(raw, nullptr, "/org/a11y", &TRegistry::Call, this), 0);
        EXPECT_GE(sd_bus_match_signal(raw, nullptr, nullptr, nullptr, "org.a11y.atspi.Event.Object", nullptr,
                                      &TRegistry::Signal, this),
                  0);
        const char* unique = nullptr;
        EXPECT_GE(sd_bus_get_unique_name(raw, &unique), 0);
        FName = unique != nullptr ? unique : "";
    }

    // Also owns org.a11y.Bus, answering with `switches` (IsEnabled, ScreenReaderEnabled) and
    // `address` for the accessibility bus.
    void ServeStatus(std::map<std::string, bool> switches, std::string address)
    {
        if (FSwitches.empty()) {
            EXPECT_GE(sd_bus_request_name(FBus.get(), "org.a11y.Bus", 0), 0);
        }
        FSwitches = std::move(switches);
        FA11yAddress = std::move(address);
    }

    [[nodiscard]] sd_bus* Bus() const { return FBus.get(); }

    // Answers every key still waiting, `consumed` or not.
    void AnswerHeld(bool consumed)
    {
        for (sd_bus_message* held : FHeld) {
            (void)sd_bus_reply_method_return(held, "b", consumed);
            sd_bus_message_unref(held);
        }
        FHeld.clear();
    }

    // A call to one of the bridge's objects; the reply, once the loop has brought it.
    void CallBridge(const std::string& destination, const std::string& path, const char* iface, const char* member,
                    const std::function<void(sd_bus_message*)>& arguments, sd_bus_message** reply)
    {
        sd_bus_message* call = nullptr;
        ASSERT_GE(sd_bus_message_new_method_call(FBus.get(), &call, destination.c_str(), path.c_str(), iface, member), 0);
        if (arguments)
            arguments(call);
        *reply = nullptr;
        ASSERT_GE(sd_bus_call_async(FBus.get(), nullptr, call, &TRegistry::Reply, reply, 5000000), 0);
        sd_bus_message_unref(call);
    }

    TAnswer Answer = TAnswer::Pass;
    std::vector<THeardKey> Keys;
    std::vector<TEvent> Events;
    int Embeds = 0;
    int StatusQuestions = 0;
    int AddressQuestions = 0;
    std::string Embedded;  // the application's unique name, once embedded

    ~TRegistry() { AnswerHeld(false); }

private:
    struct TBusUnref {
        void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
    };

    static int Reply(sd_bus_message* reply, void* slot, sd_bus_error*)
    {
        *static_cast<sd_bus_message**>(slot) = sd_bus_message_ref(reply);
        return 0;
    }

    static int Signal(sd_bus_message* signal, void* self, sd_bus_error*)
    {
        TEvent event;
        event.Member = sd_bus_message_get_member(signal);
        event.Path = sd_bus_message_get_path(signal);
        const char* detail = nullptr;
        if (sd_bus_message_read(signal, "sii", &detail, &event.Detail1, &event.Detail2) < 0)
            return 0;
        event.Detail = detail;
        const char* text = nullptr;
        if (sd_bus_message_read(signal, "v", "s", &text) >= 0 && text != nullptr)
            event.Text = text;
        static_cast<TRegistry*>(self)->Events.push_back(event);
        return 0;
    }

    static int Call(sd_bus_message* m, void* data, sd_bus_error*)
    {
        auto& self = *static_cast<TRegistry*>(data);
        if (sd_bus_message_is_method_call(m, "org.a11y.atspi.Socket", "Embed")) {
            ++self.Embeds;
            self.Embedded = sd_bus_message_get_sender(m);
            return sd_bus_reply_method_return(m, "(so)", self.FName.c_str(), Fw::ATSPI_ROOT_PATH);
        }
        if (sd_bus_message_is_method_call(m, "org.a11y.atspi.Socket", "Unembed"))
            return sd_bus_reply_method_return(m, "");
        if (sd_bus_message_is_method_call(m, "org.a11y.atspi.Registry", "GetRegisteredEvents"))
            return sd_bus_reply_method_return(m, "a(ss)", 0);
        if (sd_bus_message_is_method_call(m, "org.a11y.atspi.DeviceEventController", "GetKeystrokeListeners"))
            return self.OneListener(m);
        if (sd_bus_message_is_method_call(m, "org.a11y.atspi.DeviceEventController", "NotifyListenersSync"))
            return self.HearKey(m);
        if (sd_bus_message_is_method_call(m, "org.freedesktop.DBus.Properties", "GetAll") && !self.FSwitches.empty()) {
            ++self.StatusQuestions;
            return self.Switches(m);
        }
        if (sd_bus_message_is_method_call(m, "org.a11y.Bus", "GetAddress")) {
            ++self.AddressQuestions;
            return sd_bus_reply_method_return(m, "s", self.FA11yAddress.c_str());
        }
        return 0;
    }

    int OneListener(sd_bus_message* m)
    {
        sd_bus_message* reply = nullptr;
        int r = sd_bus_message_new_method_return(m, &reply);
        if (r >= 0)
            r = sd_bus_message_open_container(reply, 'a', "(souua(iisi)u(bbb))");
        if (r >= 0)
            r = sd_bus_message_open_container(reply, 'r', "souua(iisi)u(bbb)");
        if (r >= 0)
            r = sd_bus_message_append(reply, "souu", ":1.0", "/org/a11y/atspi/listeners/0", 0u, 0u);
        if (r >= 0)
            r = sd_bus_message_append(reply, "a(iisi)", 0);
        if (r >= 0)
            r = sd_bus_message_append(reply, "u(bbb)", 0u, 0, 0, 0);
        if (r >= 0)
            r = sd_bus_message_close_container(reply);
        if (r >= 0)
            r = sd_bus_message_close_container(reply);
        if (r >= 0)
            r = sd_bus_send(FBus.get(), reply, nullptr);
        sd_bus_message_unref(reply);
        return r < 0 ? r : 1;
    }

    int HearKey(sd_bus_message* m)
    {
        unsigned type = 0;
        int id = 0, code = 0, modifiers = 0, time = 0, isText = 0;
        const char* text = nullptr;
        if (sd_bus_message_read(m, "(uiiiisb)", &type, &id, &code, &modifiers, &time, &text, &isText) < 0)
            return -EINVAL;
        const bool asked = sd_bus_message_get_expect_reply(m) > 0;
        Keys.push_back({type == 0, id, text, asked});
        if (!asked)
            return 1;
        if (Answer == TAnswer::Never) {
            FHeld.push_back(sd_bus_message_ref(m));
            return 1;
        }
        return sd_bus_reply_method_return(m, "b", Answer == TAnswer::Consume);
    }

    int Switches(sd_bus_message* m)
    {
        sd_bus_message* reply = nullptr;
        int r = sd_bus_message_new_method_return(m, &reply);
        if (r >= 0)
            r = sd_bus_message_open_container(reply, 'a', "{sv}");
        for (const auto& [name, on] : FSwitches)
            if (r >= 0)
                r = sd_bus_message_append(reply, "{sv}", name.c_str(), "b", on);
        if (r >= 0)
            r = sd_bus_message_close_container(reply);
        if (r >= 0)
            r = sd_bus_send(FBus.get(), reply, nullptr);
        sd_bus_message_unref(reply);
        return r < 0 ? r : 1;
    }

    std::unique_ptr<sd_bus, TBusUnref> FBus;
    std::string FName;
    std::vector<sd_bus_message*> FHeld;
    std::map<std::string, bool> FSwitches;
    std::string FA11yAddress;
};

// The main window as a platform half offers it to the bridge: its events, with the keys the bridge
// hands on counted.
class TOfferedWindow : public Fw::IAtspiWindow, public Fw::IWindowEvents {
public:
    explicit TOfferedWindow(Fw::IWindowEvents& events) : FEvents(events) {}
    Fw::IWindowEvents& Events() override { return *this; }
    [[nodiscard]] float Scale() const override { return 1; }
    [[nodiscard]] bool ScreenOrigin(int&, int&) const override { return false; }

    void Paint(Fw::TCanvas& canvas, float width, float height) override { FEvents.Paint(canvas, width, height); }
    void MouseEvent(const Fw::TMouseEvent& event) override { FEvents.MouseEvent(event); }
    void KeyDown(const Fw::TKeyEvent& event) override
    {
        Delivered.push_back(event.Key);
        FEvents.KeyDown(event);
    }
    void FocusLost() override { FEvents.FocusLost(); }
    void CloseRequest() override { FEvents.CloseRequest(); }
    Fw::IAccessibleTree* AccessibleTree() override { return FEvents.AccessibleTree(); }

    std::vector<Fw::TKey> Delivered;

private:
    Fw::IWindowEvents& FEvents;
};

// The X keysyms of the keys the tests press.
constexpr int XK_A = 0x61;
constexpr int XK_RETURN = 0xff0d;

Fw::TAtspiKey KeyA(bool pressed = true) { return {pressed, 38, XK_A, 0, 0, "a", true}; }
Fw::TAtspiKey KeyReturn(bool pressed = true) { return {pressed, 36, XK_RETURN, 0, 0, "Return", false}; }
const std::optional<Fw::TKeyEvent> PRESS_A = Fw::TKeyEvent{Fw::TKey::Other, 0, false};
const std::optional<Fw::TKeyEvent> PRESS_RETURN = Fw::TKeyEvent{Fw::TKey::Return, 0, false};

class TBridgeTest : public TMainWindowTest {
protected:
    void SetUp() override
    {
        TMainWindowTest::SetUp();
        char folder[] = "/tmp/tarrowby-bridge-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        Folder = folder;
        Daemon = std::make_unique<TBusDaemon>(Folder + "/bus");
        Registry = std::make_unique<TRegistry>(Daemon->Address());
        Offered = std::make_unique<TOfferedWindow>(Window->Events());
        // Nothing of the machine's own session: the bus is the one the test names.
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        setenv("XDG_RUNTIME_DIR", Folder.c_str(), 1);
        setenv("AT_SPI_BUS_ADDRESS", Daemon->Address().c_str(), 1);
    }

    void TearDown() override
    {
        Bridge.reset();
        Registry.reset();
        Daemon.reset();
        unsetenv("AT_SPI_BUS_ADDRESS");
        std::filesystem::remove_all(Folder);
        TMainWindowTest::TearDown();
    }

    // The bridge with the window offered, once the registry has embedded it and it listens for keys.
    void Join()
    {
        Bridge = std::make_unique<Fw::TAtspiBridge>("Tarrowby");
        Bridge->AddWindow(*Offered, true);
        ASSERT_TRUE(Loop([this] { return Registry->Embeds > 0 && Bridge->WantsKeys(); }, 10s)) << "never joined";
    }

    // Runs the loop as a platform half does, and the registry beside it, until `done` or `limit`;
    // whether `done` came.
    bool Loop(const std::function<bool()>& done, Clock::duration limit)
    {
        const Clock::time_point end = Clock::now() + limit;
        while (!done()) {
            const Clock::time_point now = Clock::now();
            if (now >= end)
                return false;
            int timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(end - now).count());
            // The bridge's sockets (left out while Wakes is off: then only its deadlines end the
            // wait), and the registry's.
            std::vector<pollfd> fds;
            if (Bridge)
                for (const Fw::TBusPoll& bus : Bridge->Polls()) {
                    fds.push_back({Wakes ? bus.Fd : -1, bus.Events, 0});
                    timeout = std::min(timeout, TimeoutOf(bus.DeadlineUsec));
                }
            sd_bus* registry = Registry ? Registry->Bus() : nullptr;
            std::uint64_t due = UINT64_MAX;
            if (registry != nullptr && sd_bus_get_timeout(registry, &due) >= 0)
                timeout = std::min(timeout, TimeoutOf(due));
            if (registry != nullptr)
                fds.push_back({sd_bus_get_fd(registry), static_cast<short>(sd_bus_get_events(registry)), 0});
            (void)poll(fds.data(), fds.size(), timeout);
            if (registry != nullptr)
                while (sd_bus_process(registry, nullptr) > 0) {
                }
            // As the platform's loop does, on every turn.
            if (Bridge)
                Bridge->Process();
        }
        return true;
    }

    // A CLOCK_MONOTONIC deadline in microseconds as a poll(2) timeout from now.
    static int TimeoutOf(std::uint64_t deadlineUsec)
    {
        if (deadlineUsec == UINT64_MAX)
            return INT_MAX;
        const std::uint64_t now = Fw::MonotonicUsec();
        return deadlineUsec <= now ? 0 : static_cast<int>(std::min<std::uint64_t>((deadlineUsec - now) / 1000 + 1, INT_MAX));
    }

    // The reply to a call of a bridge's object, once it came.
    sd_bus_message* Ask(const std::string& path, const char* iface, const char* member,
                        const std::function<void(sd_bus_message*)>& arguments = {})
    {
        sd_bus_message* reply = nullptr;
        Registry->CallBridge(Registry->Embedded, path, iface, member, arguments, &reply);
        EXPECT_TRUE(Loop([&] { return reply != nullptr; }, 10s)) << member << " never answered";
        Replies.emplace_back(reply, &sd_bus_message_unref);
        return reply;
    }

    // The path of the window's control with automation id `id`.
    std::string PathOf(const std::string& id)
    {
        for (const Fw::TAccNodeId node : Window->Events().AccessibleTree()->Children(Fw::ACC_ROOT)) {
            Fw::TAccNode description;
            if (Window->Events().AccessibleTree()->Describe(node, description) && description.AutomationId == id)
                return Fw::NodePath(1, node);
        }
        return {};
    }

    std::vector<TEvent> EventsOf(const std::string& member, const std::string& detail) const
    {
        std::vector<TEvent> found;
        for (const TEvent& event : Registry->Events)
            if (event.Member == member && event.Detail == detail)
                found.push_back(event);
        return found;
    }

    std::string Folder;
    std::unique_ptr<TBusDaemon> Daemon;
    std::unique_ptr<TRegistry> Registry;
    std::unique_ptr<TOfferedWindow> Offered;
    std::unique_ptr<Fw::TAtspiBridge> Bridge;
    std::atomic<bool> Wakes = true;
    std::vector<std::unique_ptr<sd_bus_message, sd_bus_message* (*)(sd_bus_message*)>> Replies;
};

TEST_F(TBridgeTest, AKeyReachesTheWindowOnlyWhenTheScreenReaderLetsItGo)
{
    Join();
    struct TCase {
        const char* Name;
        TRegistry::TAnswer Answer;
        bool Delivered;
    };
    const TCase cases[] = {
        {"let go", TRegistry::TAnswer::Pass, true},
        {"consumed", TRegistry::TAnswer::Consume, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Registry->Answer = c.Answer;
        Offered->Delivered.clear();
        const std::size_t heard = Registry->Keys.size();
        ASSERT_TRUE(Bridge->OfferKey(*Offered, KeyA(), PRESS_A)) << "a key offered while a reader listens is kept";
        EXPECT_TRUE(Offered->Delivered.empty()) << "handed on before the reader answered";
        // A key offered after it is answered after it: the second one tells when the first is done.
        ASSERT_TRUE(Bridge->OfferKey(*Offered, KeyA(false), std::nullopt));
        ASSERT_TRUE(Loop([&] { return Registry->Keys.size() == heard + 2 && Bridge->PollTimeoutMs() < 0; }, 10s));
        EXPECT_EQ(Offered->Delivered.size(), c.Delivered ? 1u : 0u);
        EXPECT_TRUE(Registry->Keys[heard].Pressed);
        EXPECT_EQ(Registry->Keys[heard].Keysym, XK_A);
        EXPECT_EQ(Registry->Keys[heard].Text, "a");
        EXPECT_FALSE(Registry->Keys[heard + 1].Pressed);
    }
}

// A registry that never answers costs a key its bound and no more, with nothing but the loop's
// own deadline to end the wait (no socket stirs meanwhile); after that, keys are not held for it.
TEST_F(TBridgeTest, ASilentScreenReaderHoldsAKeyForItsBoundOnly)
{
    Join();
    Registry->Answer = TRegistry::TAnswer::Never;
    Wakes = false;
    const Clock::time_point offered = Clock::now();
    ASSERT_TRUE(Bridge->OfferKey(*Offered, KeyA(), PRESS_A));
    EXPECT_LE(Bridge->NextDeadline(), offered + Fw::KEY_WAIT + 100ms) << "the key's bound is not the loop's deadline";
    // The bound is a second (the README's promise); the loop is given a few, whatever the bound is.
    ASSERT_TRUE(Loop([&] { return !Offered->Delivered.empty(); }, 4s)) << "the key was held past its bound";
    const Clock::duration held = Clock::now() - offered;
    EXPECT_GE(held, Fw::KEY_WAIT - 50ms) << "the key did not wait for the screen reader";
    EXPECT_LE(held, 1500ms) << "the key was held past its bound";
    Wakes = true;
    EXPECT_FALSE(Bridge->OfferKey(*Offered, KeyA(), PRESS_A)) << "a registry known to be silent held the next key";
    EXPECT_TRUE(Loop([&] { return Registry->Keys.size() == 2; }, 10s)) << "the next key did not go to the screen reader";
}

// Keys held for the screen reader that are let go once a run they started is over belong to nobody
// then, as input queued during the run does: Return twice starts one run.
TEST_F(TBridgeTest, KeysHeldWhenARunEndsAreDropped)
{
    Join();
    Registry->Answer = TRegistry::TAnswer::Never;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(Bridge->OfferKey(*Offered, KeyReturn(), PRESS_RETURN));
        ASSERT_TRUE(Bridge->OfferKey(*Offered, KeyReturn(false), std::nullopt));
    }
    ASSERT_TRUE(Loop([&] { return Registry->Keys.size() == 4; }, 10s));
    Registry->AnswerHeld(false);
    ASSERT_TRUE(Loop([&] { return !Offered->Delivered.empty() && Bridge->PollTimeoutMs() < 0; }, 10s));
    EXPECT_EQ(Offered->Delivered, std::vector<Fw::TKey>{Fw::TKey::Return});
    EXPECT_EQ(Window->Caption, "2560") << "the first Return did not run";
}

// A key the window will never have (typed during a run, discarded at its end) is still the screen
// reader's to hear, and is handed to no one.
TEST_F(TBridgeTest, ADiscardedKeyIsHeardAndNeverHandedOn)
{
    Join();
    Bridge->OfferDiscardedKey(*Offered, KeyReturn());
    Bridge->OfferDiscardedKey(*Offered, KeyReturn(false));
    ASSERT_TRUE(Bridge->OfferKey(*Offered, KeyA(), PRESS_A));
    ASSERT_TRUE(Loop([&] { return !Offered->Delivered.empty() && Bridge->PollTimeoutMs() < 0; }, 10s));
    ASSERT_EQ(Registry->Keys.size(), 3u);
    EXPECT_EQ(Registry->Keys[0].Keysym, XK_RETURN);
    EXPECT_TRUE(Registry->Keys[0].Pressed);
    EXPECT_FALSE(Registry->Keys[1].Pressed);
    EXPECT_FALSE(Registry->Keys[0].AnswerAsked) << "nothing waits for a discarded key's answer";
    EXPECT_EQ(Offered->Delivered, std::vector<Fw::TKey>{Fw::TKey::Other});
    EXPECT_EQ(Window->Caption, "Form1") << "a discarded Return ran";
}

// Each run's result reaches a reader with no announcement event through the focused button's
// description, the second as well as the first; the labels' text changes say how much went and
// came, in characters, as a reader's text cache needs them.
TEST_F(TBridgeTest, EveryResultIsAnnouncedAndTextChangesCountWhatWentAndCame)
{
    Join();
    const std::string label = PathOf("Label1");
    std::vector<std::string> texts{"Label1"};
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        Window->Key(Fw::TKey::Return);
        texts.push_back(Form->Label1->Text());
        ASSERT_TRUE(Loop([&] { return EventsOf("PropertyChange", "accessible-description").size() == static_cast<std::size_t>(run); }, 10s))
            << "the result was not announced";
    }
    const std::vector<TEvent> announced = EventsOf("PropertyChange", "accessible-description");
    for (std::size_t i = 0; i < announced.size(); ++i) {
        EXPECT_EQ(announced[i].Path, PathOf("btnStart"));
        EXPECT_NE(announced[i].Text.find(texts[i + 1]), std::string::npos) << announced[i].Text;
    }
    std::vector<std::pair<int, int>> changes, expected;
    for (const TEvent& event : Registry->Events)
        if (event.Member == "TextChanged" && event.Path == label)
            changes.emplace_back(event.Detail == "delete" ? -1 : 1, event.Detail2);
    for (std::size_t i = 1; i < texts.size(); ++i) {
        expected.emplace_back(-1, static_cast<int>(texts[i - 1].size()));
        expected.emplace_back(1, static_cast<int>(texts[i].size()));
    }
    EXPECT_EQ(changes, expected);
}

// What a reader asks of the window: the window's own background is no child of it (mouse review
// would go round in circles), and the picture describes itself by its name where it has no
// description of its own.
TEST_F(TBridgeTest, AnswersAReaderReliesOn)
{
    Join();
    const std::string frame = Fw::NodePath(1, Fw::ACC_ROOT);
    struct TPoint {
        int X, Y;
        std::string Child;
    };
    const TPoint points[] = {{120, 570, Fw::ATSPI_NULL_PATH}, {56, 520, PathOf("btnStart")}, {320, 240, PathOf("Image1")}};
    for (const TPoint& p : points) {
        SCOPED_TRACE(std::to_string(p.X) + ", " + std::to_string(p.Y));
        sd_bus_message* reply = Ask(frame, "org.a11y.atspi.Component", "GetAccessibleAtPoint", [&](sd_bus_message* m) {
            (void)sd_bus_message_append(m, "iiu", p.X, p.Y, 1u);
        });
        const char* name = nullptr;
        const char* path = nullptr;
        ASSERT_GE(sd_bus_message_read(reply, "(so)", &name, &path), 0);
        EXPECT_EQ(std::string(path), p.Child);
    }
    const std::string image = PathOf("Image1");
    const auto property = [&](const char* iface, const char* name) {
        sd_bus_message* reply = Ask(image, "org.freedesktop.DBus.Properties", "Get", [&](sd_bus_message* m) {
            (void)sd_bus_message_append(m, "ss", iface, name);
        });
        const char* value = nullptr;
        EXPECT_GE(sd_bus_message_read(reply, "v", "s", &value), 0);
        return std::string(value != nullptr ? value : "");
    };
    // The picture is named by what it shows once it has been painted for a reader.
    (void)Window->PaintNow();
    const std::string imageName = property("org.a11y.atspi.Accessible", "Name");
    EXPECT_NE(imageName.find("640 by 480"), std::string::npos) << imageName;
    EXPECT_EQ(property("org.a11y.atspi.Image", "ImageDescription"), imageName);
}

// Either switch of org.a11y.Status turns assistive technology on: a reader that sets only
// ScreenReaderEnabled (as Orca does) has the window as much as one that sets IsEnabled.
TEST_F(TBridgeTest, EitherSwitchJoinsTheBusTheLauncherNames)
{
    unsetenv("AT_SPI_BUS_ADDRESS");
    setenv("DBUS_SESSION_BUS_ADDRESS", Daemon->Address().c_str(), 1);
    const std::map<std::string, bool> cases[] = {
        {{"IsEnabled", true}, {"ScreenReaderEnabled", false}},
        {{"IsEnabled", false}, {"ScreenReaderEnabled", true}},
    };
    for (const auto& switches : cases) {
        SCOPED_TRACE(switches.at("IsEnabled") ? "IsEnabled" : "ScreenReaderEnabled");
        Registry->ServeStatus(switches, Daemon->Address());
        Registry->Embeds = Registry->StatusQuestions = Registry->AddressQuestions = 0;
        Join();
        EXPECT_EQ(Registry->StatusQuestions, 1);
        EXPECT_EQ(Registry->AddressQuestions, 1);
        Bridge.reset();
    }
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// The accessibility bus's daemon and its registry killed and started again at the same address,
// as a session restarting its accessibility does: the window is offered on the new bus.
TEST_F(TBridgeTest, ABusThatComesBackIsJoinedAgain)
{
    Join();
    Registry.reset();
    Daemon->Kill();
    ASSERT_TRUE(Loop([&] { return !Bridge->WantsKeys(); }, 10s)) << "the broken bus was not noticed";
    Daemon->Start();
    Registry = std::make_unique<TRegistry>(Daemon->Address());
    ASSERT_TRUE(Loop([&] { return Registry->Embeds > 0 && Bridge->WantsKeys(); }, 10s)) << "never joined again";
    ASSERT_TRUE(Bridge->OfferKey(*Offered, KeyA(), PRESS_A));
    ASSERT_TRUE(Loop([&] { return !Offered->Delivered.empty(); }, 10s));
}

// An accessibility bus named by a host is never connected to (resolving the name would hold the
// window), whether the environment names it or the bus launcher does, and the user is told so in
// one line.
TEST_F(TBridgeTest, ABusNamedByAHostIsRefusedWithOneLine)
{
    const std::string address = "tcp:host=tarrowby.invalid,port=4711";
    {
        SCOPED_TRACE("AT_SPI_BUS_ADDRESS");
        setenv("AT_SPI_BUS_ADDRESS", address.c_str(), 1);
        // No session bus to fall back on either.
        const std::string empty = Folder + "/empty";
        ASSERT_EQ(mkdir(empty.c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", empty.c_str(), 1);
        testing::internal::CaptureStderr();
        Bridge = std::make_unique<Fw::TAtspiBridge>("Tarrowby");
        Bridge->AddWindow(*Offered, true);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("\"" + address + "\" (AT_SPI_BUS_ADDRESS)"), std::string::npos) << said;
        EXPECT_FALSE(Bridge->WantsKeys());
        EXPECT_EQ(Bridge->NextDeadline(), Clock::time_point::max()) << "the bridge is busy with a bus it must not use";
        Bridge.reset();
    }
    {
        SCOPED_TRACE("the launcher's GetAddress");
        unsetenv("AT_SPI_BUS_ADDRESS");
        setenv("DBUS_SESSION_BUS_ADDRESS", Daemon->Address().c_str(), 1);
        Registry->ServeStatus({{"IsEnabled", true}}, address);
        testing::internal::CaptureStderr();
        Bridge = std::make_unique<Fw::TAtspiBridge>("Tarrowby");
        Bridge->AddWindow(*Offered, true);
        // Every question answered, and nothing more to do: the bridge has nothing to wait for.
        const bool settled = Loop([&] { return Registry->AddressQuestions == 1 && Bridge->PollTimeoutMs() < 0; }, 10s);
        const std::string said = testing::internal::GetCapturedStderr();
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ASSERT_TRUE(settled);
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("\"" + address + "\" (the accessibility bus launcher's GetAddress)"), std::string::npos)
            << said;
        EXPECT_EQ(Registry->Embeds, 0);
        EXPECT_FALSE(Bridge->WantsKeys());
    }
}

} // namespace
