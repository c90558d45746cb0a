// The Linux layer's plain state without a display server: the loop's waits and deadlines, the
// termination signals, and the key and activation path that both halves share, driven by tables
// of event orders.

#include "backends/linux/LinuxLoop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Deadlines are in microseconds and the result in milliseconds, so the division rounds up: 3500 -
// 2000 = 1500 us gives 2. Rounded down, the last part of a millisecond would give 0, and the loop
// would wake again and again until the deadline came.
TEST(LinuxLoop, TimeoutsEndNoLaterThanTheDeadlineAndNeverSpin)
{
    struct Case {
        const char* name;
        std::uint64_t deadline, now;
        int timeout;
    };
    // UINT64_MAX marks the absence of a deadline and gives -1, which poll takes as a wait without
    // end. One less is an ordinary deadline, too many milliseconds for an int, so it is held at
    // the largest int.
    const Case cases[] = {
        {"no deadline waits for ever", UINT64_MAX, 5, -1},
        {"a deadline passed is not waited for", 1000, 2000, 0},
        {"a deadline now is not waited for", 2000, 2000, 0},
        {"a part of a millisecond rounds up", 2001, 2000, 1},
        {"whole milliseconds", 12000, 2000, 10},
        {"1.5 ms is 2", 3500, 2000, 2},
        {"far away is capped, not wrapped", UINT64_MAX - 1, 0, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Fw::PollTimeoutMs(c.deadline, c.now), c.timeout);
    }
}

TEST(LinuxLoop, WaitsForADescriptorOrTheEarliestDeadline)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Nothing to read: the wait ends at the deadline (here already past), nothing ready.
    std::vector<Fw::TLoopPoll> polls{{fds[0], POLLIN}, {-1, 0, Fw::NowUsec()}};
    // The second entry has no descriptor and carries the deadline alone. The write end of the pipe
    // is still open, so without that deadline nothing would end this wait.
    Fw::WaitForAny(polls);
    EXPECT_EQ(polls[0].Ready, 0);
    // Something to read: ready, however far the deadline.
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    // The entries have changed places, so the readiness must land on the descriptor's own entry
    // and not on the first. The deadline is a minute away: a wait that ignored the pipe would show
    // as a long stall.
    polls = {{-1, 0, Fw::NowUsec() + 60'000'000}, {fds[0], POLLIN}};
    Fw::WaitForAny(polls);
    EXPECT_EQ(polls[0].Ready, 0);
    EXPECT_NE(polls[1].Ready & POLLIN, 0);
    close(fds[0]);
    close(fds[1]);
}

TEST(LinuxLoop, TerminationSignalsBecomeADescriptorNotAnEnd)
{
    // Must exist before the first raise: by default SIGTERM and SIGINT end the process, here the
    // test program itself.
    Fw::TTerminationSignals signals;
    EXPECT_FALSE(signals.Take());
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        ASSERT_EQ(raise(signal), 0);
        std::vector<Fw::TLoopPoll> polls{signals.Poll()};
        Fw::WaitForAny(polls);
        EXPECT_NE(polls[0].Ready & POLLIN, 0);
        // Take uses up what the wait reported: true once, then false, so the next signal starts
        // with nothing pending.
        EXPECT_TRUE(signals.Take());
        EXPECT_FALSE(signals.Take());
    }
}

// A window that writes down what it is told.
class TRecordingWindow : public Fw::IAtspiWindow, public Fw::IWindowEvents {
public:
    std::vector<std::string> Told;
    // Handed to AddWindow and to each Activation call; the test itself does not assign it after
    // this.
    bool Focused = false;

    // The window is its own receiver of events, so whatever the session tells it lands in Told in
    // the order it was told.
    Fw::IWindowEvents& Events() override { return *this; }
    [[nodiscard]] float Scale() const override { return 1; }
    [[nodiscard]] bool ScreenOrigin(int&, int&) const override { return false; }
    void Paint(Fw::TCanvas&, float, float) override {}
    void MouseEvent(const Fw::TMouseEvent&) override {}
    void KeyDown(const Fw::TKeyEvent& event) override
    {
        // Shift is a set of bits, so any modifier at all adds " shift", not the Shift key alone.
        Told.push_back(std::string("key ") + std::to_string(static_cast<int>(event.Key))
                       + (event.Repeat ? " repeat" : "") + (event.Shift != 0 ? " shift" : ""));
    }
    void FocusLost() override { Told.push_back("focus lost"); }
    void CloseRequest() override { Told.push_back("close"); }
};

TEST(LinuxSession, KeysAndActivationInTheOrdersWindowSystemsSendThem)
{
    // No session bus: the bridge starts and stays idle, and no screen reader takes keys.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    // This variable can name the accessibility bus directly; left over from a desktop session, it
    // could give the bridge a bus after all.
    unsetenv("AT_SPI_BUS_ADDRESS");
    const std::string space = "key " + std::to_string(static_cast<int>(Fw::TKey::Space));
    struct Case {
        const char* name;
        std::vector<std::string> script;
        std::vector<std::string> told;
    };
    // In the fifth case the first "in" gives focus and the second changes nothing; the first "out"
    // is told as "focus lost", the second is not, and regaining focus tells the window nothing.
    const Case cases[] = {
        {"a press reaches the window, its release does not", {"press", "release"}, {space}},
        {"the same once the first frame has started accessibility", {"frame", "press", "release"}, {space}},
        {"a held key repeats as presses marked so", {"press", "repeat", "release"}, {space, space + " repeat"}},
        {"a discarded key never reaches the window", {"frame", "discarded", "press"}, {space}},
        {"focus lost once, however often it is told", {"in", "in", "out", "out", "in"}, {"focus lost"}},
        {"focus never had is never lost", {"out", "press"}, {space}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fw::TLinuxSession session("LinuxLoopTest");
        TRecordingWindow window;
        for (const std::string& step : c.script) {
            // The first field is false for a release alone; the others are the same in every step.
            Fw::TAtspiKey key{step != "release", 65, 0x20, 0, 1, " ", true};
            if (step == "frame") {
                EXPECT_TRUE(session.FramePresented());
                ASSERT_NE(session.Bridge(), nullptr);
                // The bridge exists only from the first presented frame on, so the window can join
                // it no earlier than this.
                session.Bridge()->AddWindow(window, window.Focused);
                EXPECT_FALSE(session.FramePresented()) << "accessibility starts once";
            } else if (step == "press" || step == "repeat") {
                session.Key(window, key, Fw::TKeyEvent{Fw::TKey::Space, 0, step == "repeat"});
            } else if (step == "release") {
                // A release still goes through the session, but with no event for the window, so
                // Told must not grow.
                session.Key(window, key, std::nullopt);
            } else if (step == "discarded") {
                session.DiscardedKey(window, key);
            } else {
                // Any step name not handled above ends here, and all but "in" count as losing
                // focus, a misspelt one too.
                session.Activation(window, window.Focused, step == "in");
            }
        }
        EXPECT_EQ(window.Told, c.told);
        // Scripts without "frame" have no bridge. In the others the window must leave it here,
        // because the window was declared after the session and is destroyed before it.
        if (session.Bridge() != nullptr)
            session.Bridge()->RemoveWindow(window);
    }
}

TEST(LinuxSession, AccessibilityWaitsForTheFirstFrameAndItsBusesJoinTheWait)
{
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    Fw::TLinuxSession session("LinuxLoopTest");
    std::vector<Fw::TLoopPoll> polls;
    session.AddPolls(polls);
    EXPECT_TRUE(polls.empty()) << "nothing of the bridge before the first frame";
    EXPECT_EQ(session.Bridge(), nullptr);
    ASSERT_TRUE(session.FramePresented());
    // Entries may be added or none; what counts is that none has a deadline, which would wake an
    // idle loop for nothing.
    session.AddPolls(polls);
    // Without a bus, nothing that would keep the loop from sleeping.
    for (const Fw::TLoopPoll& poll : polls)
        EXPECT_EQ(poll.DeadlineUsec, UINT64_MAX);
    // Has to return normally with no bus connected.
    session.Process();
}

TEST(LinuxSession, MinimumSizesRoundAsTheWindowIsMade)
{
    // The size times the scale, rounded to a whole pixel and at least 1: a minimum cut down to 973
    // would be a pixel smaller than the 974 expected here.
    EXPECT_EQ(Fw::DevicePixels(649, 1), 649);
    EXPECT_EQ(Fw::DevicePixels(649, 1.5f), 974);  // 973.5 rounds up
    EXPECT_EQ(Fw::DevicePixels(649, 2), 1298);
    EXPECT_EQ(Fw::DevicePixels(0, 2), 1) << "never an empty window";
}

} // namespace
