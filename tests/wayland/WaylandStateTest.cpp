// The Wayland half's plain state, driven by tables of the event orders that compositors send:
// the seat's focus and keys, the outputs' scales, the frames a window draws and the buffers it
// draws in. Each case is a script of events and what each window must have been told.

#include "backends/wayland/BufferSlots.h"
#include "backends/wayland/FrameSchedule.h"
#include "backends/wayland/OutputScales.h"
#include "backends/wayland/SeatFocus.h"
#include "backends/wayland/WindowScale.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <climits>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Fw::TSurfaceKey;

// A keymap as a compositor sends it: xkb's text, NUL-terminated, for `layout`.
std::string KeymapText(const char* layout)
{
    // The steps below get their keymaps from here. A layout xkb cannot compile gives an empty
    // string, which the caller has to check before it uses the text.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", layout, "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    char* text = keymap != nullptr ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    // The extra NUL is put inside the string so that size() counts it. The text is handed on as
    // data() and size(), and the size a compositor announces for a keymap includes the terminator.
    std::string result = text != nullptr ? std::string(text) + '\0' : std::string();
    // xkb_keymap_get_as_string hands its string over to the caller, so it is freed here, after the
    // copy. After a failed compile both text and keymap are null, which free and xkb_keymap_unref
    // accept.
    free(text);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return result;
}

// The logs hold names rather than numbers, so a failed comparison can be read. A name longer than
// 63 characters would be cut to fit the buffer.
std::string KeysymName(std::uint32_t keysym)
{
    char name[64] = "";
    xkb_keysym_get_name(keysym, name, sizeof name);
    return name;
}

// A window that writes down what the seat tells it.
class TLogWindow : public Fw::ISeatWindow {
public:
    // Both windows of a rig write to one log, held by reference, so a test can check the order of
    // events between windows, such as "A unfocus" before "B focus". The log has to outlive the
    // window.
    TLogWindow(std::string name, std::vector<std::string>& log) : FName(std::move(name)), FLog(log) {}
    void PointerEvent(const Fw::TMouseEvent& event) override
    {
        // Indexed by the enumerator's value, so the words must stay in the order of TKind. A kind
        // added or moved there needs the same change here.
        static const char* kinds[] = {"move", "down", "up", "leave"};
        std::string line = FName + " " + kinds[static_cast<int>(event.Kind)];
        // A leave is logged without a place. Coordinates are cut to whole numbers, so 5.9 would
        // read as 5; the scripts use whole numbers for that reason.
        if (event.Kind != Fw::TMouseEvent::TKind::Leave)
            line += " " + std::to_string(static_cast<int>(event.X)) + "," + std::to_string(static_cast<int>(event.Y));
        // Only a right press is marked. A press of another button logs a plain "down", and an "up"
        // does not say which button it was.
        if (event.Kind == Fw::TMouseEvent::TKind::Down && event.Button == Fw::TMouseButton::Right)
            line += " right";
        if (event.Shift & Fw::ssShift)
            line += " shift";
        FLog.push_back(line);
    }
    void KeyEvent(const Fw::TKeyPress& key) override
    {
        // The keysym is logged as the seat worked it out from the keymap, so shift can show twice:
        // in the name, as in "Z", and in the suffix.
        FLog.push_back(FName + (key.Pressed ? " press " : " release ") + KeysymName(key.Keysym)
                       + ((key.Shift & Fw::ssShift) != 0 ? " shift" : ""));
    }
    void KeyboardFocusChanged(bool focused) override { FLog.push_back(FName + (focused ? " focus" : " unfocus")); }

private:
    std::string FName;
    std::vector<std::string>& FLog;
};

// Windows by surface; a surface's window can go and another come on the same surface key (the
// allocator hands out the freed address again).
class TLogWindows : public Fw::ISeatWindows {
public:
    // Null means that no window of ours has this surface. That is the answer for TITLE, which is
    // never added, and for a surface whose window was removed.
    Fw::ISeatWindow* WindowOf(TSurfaceKey surface) const override
    {
        const auto it = FWindows.find(surface);
        return it == FWindows.end() ? nullptr : it->second.get();
    }
    void Add(TSurfaceKey surface, const std::string& name, std::vector<std::string>& log)
    {
        // Adding on a key already in use destroys the window that was there, and a pointer
        // WindowOf returned for it is then dangling.
        FWindows[surface] = std::make_unique<TLogWindow>(name, log);
    }
    void Remove(TSurfaceKey surface) { FWindows.erase(surface); }

private:
    std::map<TSurfaceKey, std::unique_ptr<TLogWindow>> FWindows;
};

// Surfaces as the seat sees them: two windows' and libdecor's title bar.
int SurfaceA, SurfaceB, TitleBar;
// The keys are plain addresses of three distinct ints, whose values are not read. They stand for
// surfaces without a Wayland connection.
const TSurfaceKey A = &SurfaceA;
const TSurfaceKey B = &SurfaceB;
const TSurfaceKey TITLE = &TitleBar;

constexpr std::uint32_t SHIFT_MASK = 1;  // the first modifier of every keymap made by xkb's rules

// The order of the members matters: the windows refer to Log and the seat refers to Windows.
// Members are destroyed in reverse, so the seat goes first and the log last.
struct TSeatRig {
    std::vector<std::string> Log;
    TLogWindows Windows;
    Fw::TSeatFocus Seat{Windows};
    TSeatRig()
    {
        Windows.Add(A, "A", Log);
        Windows.Add(B, "B", Log);
    }
    // The window of `surface` goes, as TWaylandConnection::RemoveWindow has it.
    void Destroy(TSurfaceKey surface)
    {
        // The window goes before the seat forgets the surface, so a lookup made during Forget
        // finds null. The destroyed window is told neither a leave nor an unfocus, and the cases
        // below expect that silence.
        Windows.Remove(surface);
        Seat.Forget(surface);
    }
};

using TStep = std::function<void(TSeatRig&)>;

// Like the other step makers, this only captures its arguments; the work is done when the script
// runs. A failed ASSERT returns from the lambda alone, so the remaining steps of the case still
// run.
TStep Keymap(const char* layout)
{
    return [layout](TSeatRig& rig) {
        const std::string text = KeymapText(layout);
        ASSERT_FALSE(text.empty()) << "no keymap for " << layout;
        EXPECT_TRUE(rig.Seat.Keymap(text.data(), text.size()));
    };
}
TStep BrokenKeymap()
{
    // sizeof counts the terminator, as in the good keymap, so the text itself is the reason for
    // the refusal. The step checks the returned false; that the older keymap survives is checked
    // by the keys pressed afterwards.
    return [](TSeatRig& rig) {
        const char text[] = "xkb_keymap { this is no keymap };";
        EXPECT_FALSE(rig.Seat.Keymap(text, sizeof text));
    };
}
TStep KeyEnter(TSurfaceKey s) { return [s](TSeatRig& rig) { rig.Seat.KeyboardEnter(s); }; }
TStep KeyLeave(TSurfaceKey s) { return [s](TSeatRig& rig) { rig.Seat.KeyboardLeave(s); }; }
// The codes are evdev's, as wl_keyboard sends them. The keycodes of an evdev keymap are 8 higher,
// a difference the seat has to bridge before it looks a key up.
TStep Press(std::uint32_t code) { return [code](TSeatRig& rig) { rig.Seat.Key(code, true); }; }
TStep Release(std::uint32_t code) { return [code](TSeatRig& rig) { rig.Seat.Key(code, false); }; }
TStep Shift(bool down)
{
    // Each call states the whole modifier state, not a change to it, so zeros lift the shift.
    return [down](TSeatRig& rig) { rig.Seat.Modifiers(down ? SHIFT_MASK : 0, 0, 0, 0); };
}
TStep PointerEnter(TSurfaceKey s, float x, float y)
{
    return [=](TSeatRig& rig) { rig.Seat.PointerEnter(s, x, y); };
}
TStep PointerLeave(TSurfaceKey s) { return [s](TSeatRig& rig) { rig.Seat.PointerLeave(s); }; }
TStep Motion(float x, float y) { return [=](TSeatRig& rig) { rig.Seat.PointerMotion(x, y); }; }
TStep Button(std::uint32_t code, bool pressed)
{
    return [=](TSeatRig& rig) { rig.Seat.PointerButton(code, pressed); };
}
TStep Discarding(bool on) { return [on](TSeatRig& rig) { rig.Seat.SetDiscarding(on); }; }
TStep Destroy(TSurfaceKey s) { return [s](TSeatRig& rig) { rig.Destroy(s); }; }
// A new window whose surface has the address of one destroyed before.
TStep Recreate(TSurfaceKey s, const char* name)
{
    // The seat is not told of the new window. Until another enter arrives, it must not take the
    // new window for the one that had the focus on the same key.
    return [=](TSeatRig& rig) { rig.Windows.Add(s, name, rig.Log); };
}
TStep SeatGone() { return [](TSeatRig& rig) { rig.Seat.SeatGone(); }; }
TStep KeyboardGone() { return [](TSeatRig& rig) { rig.Seat.KeyboardGone(); }; }

// `told` is the complete log expected after the last step, so an event too many fails a case just
// as a missing one does.
struct TSeatCase {
    const char* name;
    std::vector<TStep> steps;
    std::vector<std::string> told;
};

TEST(WaylandSeatFocus, EventOrders)
{
    // In the first case Tab under shift is ISO_Left_Tab, since the keymap gives that key another
    // keysym at the shift level. When "de" replaces "us", KEY_Z reads "y" and not "Y", because the
    // shift held under the old keymap is gone. After SeatGone the first KEY_ENTER following the
    // new enter logs nothing: the keymap went with the old seat, and keys are read again only
    // after Keymap("us"). That removal also reports the leave and the unfocus although discarding
    // is on.
    const TSeatCase cases[] = {
        {"keys go to the focused window, presses and releases, with their modifiers",
         {Keymap("us"), KeyEnter(A), Press(KEY_ENTER), Release(KEY_ENTER), Shift(true), Press(KEY_TAB), Shift(false),
          Press(KEY_A)},
         {"A focus", "A press Return", "A release Return", "A press ISO_Left_Tab shift", "A press a"}},
        {"a key before the keymap is dropped; keys after it are read",
         {KeyEnter(A), Press(KEY_ENTER), Keymap("us"), Press(KEY_ENTER)},
         {"A focus", "A press Return"}},
        {"a keymap replaced: keys are read by the new one, its modifiers start afresh",
         {Keymap("us"), KeyEnter(A), Shift(true), Press(KEY_Z), Keymap("de"), Press(KEY_Z)},
         {"A focus", "A press Z shift", "A press y"}},
        {"a keymap that cannot be read keeps the one before",
         {Keymap("de"), KeyEnter(A), BrokenKeymap(), Press(KEY_Z)},
         {"A focus", "A press y"}},
        {"an enter without a leave moves the focus",
         {Keymap("us"), KeyEnter(A), KeyEnter(B), Press(KEY_SPACE)},
         {"A focus", "A unfocus", "B focus", "B press space"}},
        {"the title bar takes the keyboard: no window has it",
         {Keymap("us"), KeyEnter(A), KeyLeave(A), KeyEnter(TITLE), Press(KEY_ENTER)},
         {"A focus", "A unfocus"}},
        {"a leave for a surface destroyed since its enter tells no one, not the window made in its place",
         {Keymap("us"), KeyEnter(A), PointerEnter(A, 5, 6), Destroy(A), Recreate(A, "A2"), PointerLeave(A),
          KeyLeave(A), Press(KEY_ENTER), Button(BTN_LEFT, true)},
         {"A focus", "A move 5,6"}},
        {"a leave that names no surface (one the client destroyed) is ignored",
         {Keymap("us"), KeyEnter(A), KeyLeave(nullptr), PointerEnter(A, 1, 1), PointerLeave(nullptr),
          Press(KEY_ENTER)},
         {"A focus", "A move 1,1", "A press Return"}},
        {"clicks at the place the pointer entered or moved to, with the buttons named",
         {Keymap("us"), PointerEnter(A, 10, 20), Button(BTN_LEFT, true), Button(BTN_LEFT, false), Motion(30, 40),
          Shift(true), Button(BTN_RIGHT, true), PointerLeave(A), Button(BTN_LEFT, true)},
         {"A move 10,20", "A down 10,20", "A up 10,20", "A move 30,40", "A down 30,40 right shift", "A leave"}},
        {"the pointer on the title bar: its clicks are libdecor's",
         {PointerEnter(TITLE, 3, 3), Button(BTN_LEFT, true), Button(BTN_LEFT, false)},
         {}},
        {"input made while discarding is dropped; the modifiers and the place it leaves are kept",
         {Keymap("us"), KeyEnter(A), PointerEnter(A, 1, 1), Discarding(true), Button(BTN_LEFT, true),
          Button(BTN_LEFT, false), Press(KEY_ENTER), Motion(7, 8), Shift(true), Discarding(false),
          Button(BTN_LEFT, true), Press(KEY_SPACE)},
         {"A focus", "A move 1,1", "A down 7,8 shift", "A press space shift"}},
        {"the seat removed mid-run: the window loses focus and pointer; a new seat starts afresh",
         {Keymap("us"), KeyEnter(A), PointerEnter(A, 2, 2), Discarding(true), Press(KEY_ENTER), SeatGone(),
          Press(KEY_ENTER), Discarding(false), Press(KEY_ENTER), KeyEnter(A), Press(KEY_ENTER), Keymap("us"),
          Press(KEY_ENTER)},
         {"A focus", "A move 2,2", "A leave", "A unfocus", "A focus", "A press Return"}},
        {"the keyboard removed from the seat ends its focus",
         {Keymap("us"), KeyEnter(A), KeyboardGone(), Press(KEY_ENTER)},
         {"A focus", "A unfocus"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case, so that no focus, keymap or log line carries over from the one
        // before.
        TSeatRig rig;
        for (const auto& step : c.steps)
            step(rig);
        EXPECT_EQ(rig.Log, c.told);
    }
}

// Several keysyms share one key. Shift with Tab arrives as ISO_Left_Tab, as the first case above
// shows, and still has to count as Tab; the keypad's Enter counts as Return.
TEST(WaylandSeatFocus, KeysReadByKeysym)
{
    struct TCase {
        std::uint32_t keysym;
        Fw::TKey key;
    };
    const TCase cases[] = {{XKB_KEY_Return, Fw::TKey::Return}, {XKB_KEY_KP_Enter, Fw::TKey::Return},
                           {XKB_KEY_space, Fw::TKey::Space},   {XKB_KEY_Tab, Fw::TKey::Tab},
                           {XKB_KEY_ISO_Left_Tab, Fw::TKey::Tab}, {XKB_KEY_Escape, Fw::TKey::Escape},
                           {XKB_KEY_a, Fw::TKey::Other},       {XKB_KEY_KP_5, Fw::TKey::Other}};
    for (const auto& c : cases) {
        SCOPED_TRACE(KeysymName(c.keysym));
        EXPECT_EQ(Fw::KeyFromKeysym(c.keysym), c.key);
    }
}

// Outputs 1 (scale 2) and 2 (scale 1), as compositors announce them: each scale with a done.
struct TScaleRig {
    Fw::TOutputScales Outputs;
    // The window starts at scale 1, so entering output 2, also at scale 1, changes nothing and
    // asks for no repaint.
    Fw::TWindowScale Window{1};
    std::vector<bool> Repaints;  // what each step said: draw again or not
    // The done is needed: a scale that has been set but not followed by its done does not count
    // yet.
    void Announce(std::uint32_t name, int scale)
    {
        Outputs.Add(name);
        Outputs.SetScale(name, scale);
        Outputs.Done(name);
    }
};

struct TScaleCase {
    const char* name;
    std::vector<std::function<bool(TScaleRig&)>> steps;
    // One answer per step, in order: true where the step changed the scale and the window has to
    // draw again.
    std::vector<bool> repaints;
    float scale;
    int bufferScale;
};

TEST(WaylandOutputScales, EventOrders)
{
    const auto enter = [](std::uint32_t n) { return [n](TScaleRig& r) { return r.Window.Entered(n, r.Outputs); }; };
    const auto leave = [](std::uint32_t n) { return [n](TScaleRig& r) { return r.Window.Left(n, r.Outputs); }; };
    // The window gets no leave here. The output vanishes from the table and Update works the scale
    // out again from the outputs that remain.
    const auto remove = [](std::uint32_t n) {
        return [n](TScaleRig& r) {
            r.Outputs.Remove(n);
            return r.Window.Update(r.Outputs);
        };
    };
    // The chain stops at the first false. Without a done the scale stays pending and the window is
    // not asked; with one, the window is updated only if Done reports a change.
    const auto rescale = [](std::uint32_t n, int scale, bool done) {
        return [=](TScaleRig& r) {
            r.Outputs.SetScale(n, scale);
            return done && r.Outputs.Done(n) && r.Window.Update(r.Outputs);
        };
    };
    // The value is in 120ths, so 180 is a scale of 1.5 and 150 is 1.25. Zero takes the preference
    // back.
    const auto preferred = [](std::uint32_t s) { return [s](TScaleRig& r) { return r.Window.Prefer(s); }; };
    // Traced for the first case: output 2 has scale 1, so no repaint; entering output 1 raises the
    // scale to 2; leaving it drops back to 1. While a preference of 1.5 stands, entering output 1
    // changes nothing, and the buffer scale is the whole number 2. With its only output removed
    // the window stays at 2 until it enters output 2.
    const TScaleCase cases[] = {
        {"the largest scale of the outputs the window is on", {enter(2), enter(1), leave(1)}, {false, true, true}, 1, 1},
        {"off every output it keeps the scale it had", {enter(1), leave(1)}, {true, false}, 2, 2},
        {"an output the connection did not bind (libdecor's) is not counted", {enter(7)}, {false}, 1, 1},
        {"the output removed under the window, another left", {enter(1), enter(2), remove(1)}, {true, false, true}, 1, 1},
        {"the only output removed under the window: it keeps its scale", {enter(1), remove(1), enter(2)},
         {true, false, true}, 1, 1},
        {"a new scale counts from the output's done", {enter(2), rescale(2, 3, false), rescale(2, 3, true)},
         {false, false, true}, 3, 3},
        {"preferred_scale before the first configure and any enter", {preferred(180), enter(1)}, {true, false}, 1.5f, 2},
        {"preferred_scale taken back: the outputs' scale again", {enter(1), preferred(150), preferred(0)},
         {true, true, true}, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TScaleRig rig;
        rig.Announce(1, 2);
        rig.Announce(2, 1);
        EXPECT_EQ(rig.Outputs.Largest(), 2);
        std::vector<bool> repaints;
        for (const auto& step : c.steps)
            repaints.push_back(step(rig));
        EXPECT_EQ(repaints, c.repaints);
        EXPECT_FLOAT_EQ(rig.Window.Scale(), c.scale);
        EXPECT_EQ(rig.Window.BufferScale(), c.bufferScale);
    }
}

// The room an output offers a box, in logical pixels: its mode's height and width over its scale,
// taken at its done event, the first output's for a window on none.
TEST(WaylandOutputScales, Heights)
{
    Fw::TOutputScales outputs;
    outputs.Add(1);
    EXPECT_EQ(outputs.Height(1), 0) << "no mode announced";
    EXPECT_EQ(outputs.AnyHeight(), 0);
    outputs.SetMode(1, 1600, 1200);
    outputs.SetScale(1, 2);
    EXPECT_EQ(outputs.Height(1), 0) << "before the output's done";
    outputs.Done(1);
    EXPECT_FLOAT_EQ(outputs.Height(1), 600);
    // The scale of 2 from the earlier done still holds, so 1920 x 1440 gives 960 x 720.
    outputs.SetMode(1, 1920, 1440);
    outputs.Done(1);
    EXPECT_FLOAT_EQ(outputs.Height(1), 720) << "a new mode with the scale unchanged";
    EXPECT_FLOAT_EQ(outputs.Width(1), 960) << "the width is not the mode's width over the scale";
    EXPECT_FLOAT_EQ(outputs.AnyWidth(), 960);
    // Output 2 is known but has no mode, so its height is 0. The answer for any output still comes
    // from output 1 until that is removed, and then falls to 0.
    outputs.Add(2);
    EXPECT_EQ(outputs.Height(2), 0);
    EXPECT_FLOAT_EQ(outputs.AnyHeight(), 720);
    outputs.Remove(1);
    EXPECT_EQ(outputs.AnyHeight(), 0);
    EXPECT_EQ(outputs.Height(7), 0) << "an output never announced";
}

// A window of 649 x 589 (the form's size), as the loop drives it: it paints whenever it may.
struct TFrameRig {
    Fw::TFrameSchedule Schedule{649, 589};
    std::vector<std::string> Painted;  // the sizes drawn, in order
    // The three calls belong together in this order. The size is read between Painting and
    // Committed, so the log holds the size of the frame being drawn. After Committed the schedule
    // is not ready again until FrameShown.
    void PaintIfReady()
    {
        if (!Schedule.ReadyToPaint())
            return;
        Schedule.Painting();
        Painted.push_back(std::to_string(Schedule.Width()) + "x" + std::to_string(Schedule.Height()));
        Schedule.Committed();
    }
};

struct TFrameCase {
    const char* name;
    std::vector<std::function<void(Fw::TFrameSchedule&)>> steps;
    std::vector<std::string> painted;
    // Read once, after the last step: whether a commit without a new picture is owed for libdecor.
    bool commitDue;
};

TEST(WaylandFrameSchedule, EventOrders)
{
    // Outputs of 1600 x 1400 logical pixels.
    const auto configure = [](int w, int h, bool floating = true, float scale = 1) {
        // A width or height of 0 or less leaves that dimension to the window.
        return [=](Fw::TFrameSchedule& s) { s.Configure(w, h, floating, scale, {1600, 1400}); };
    };
    const auto shown = [](Fw::TFrameSchedule& s) { s.FrameShown(); };
    const auto invalidate = [](Fw::TFrameSchedule& s) { s.Invalidate(); };
    // While a frame is pending, 900 x 600 is overtaken by 1000 x 650, so only the latter is drawn.
    // A maximised 1200 x 900 is not kept as the floating size, so 0 x 0 afterwards brings back 649
    // x 589. In the clamping case the INT_MAX configure comes out at 1600 x 1400 again and draws
    // nothing; the next one draws 1000 x 1400. Two invalidates during one pending frame give one
    // picture, and the last invalidate waits behind that picture.
    const TFrameCase cases[] = {
        {"nothing is drawn before the first configure", {invalidate}, {}, false},
        {"the first configure draws at the form's size when the size is ours", {configure(0, 0)}, {"649x589"}, false},
        {"a 0 x 0 and a negative configure leave the size to the window",
         {configure(0, 0), shown, configure(-5, -1), shown, configure(0, 0)}, {"649x589"}, true},
        {"a floating window resized by the compositor keeps that size when the size is left to it",
         {configure(800, 700), shown, configure(0, 0)}, {"800x700"}, true},
        {"one dimension left to the window", {configure(0, 300)}, {"649x300"}, false},
        {"a configure while a frame callback is pending: drawn at the last size once the frame is shown",
         {configure(0, 0), configure(900, 600), invalidate, configure(1000, 650), shown}, {"649x589", "1000x650"},
         false},
        {"a new size from the compositor is drawn; maximised and back: the floating size again",
         {configure(0, 0), shown, configure(1200, 900, false), shown, configure(0, 0, true), shown},
         {"649x589", "1200x900", "649x589"}, false},
        {"a tile smaller than the form is honoured", {configure(400, 300, false)}, {"400x300"}, false},
        {"a configure of the same size asks only for libdecor's commit, at scale 1",
         {configure(0, 0), shown, configure(0, 0, true, 1)}, {"649x589"}, true},
        {"... not above it", {configure(0, 0, true, 2), shown, configure(0, 0, true, 2)}, {"649x589"}, false},
        {"a repaint asked for while a frame is pending waits for it",
         {configure(0, 0), invalidate, invalidate, shown, invalidate}, {"649x589", "649x589"}, false},
        {"sizes beyond the outputs, as a hostile compositor sends them, are clamped to the outputs",
         {configure(100000, 100000, false), shown, configure(INT_MAX, INT_MAX), shown, configure(1000, INT_MAX, false)},
         {"1600x1400", "1000x1400"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFrameRig rig;
        for (const auto& step : c.steps) {
            step(rig.Schedule);
            // Painting is tried after every step, as the loop would, so a frame is already pending
            // when the step after a drawn configure runs.
            rig.PaintIfReady();
        }
        EXPECT_EQ(rig.Painted, c.painted);
        EXPECT_EQ(rig.Schedule.CommitDue(), c.commitDue);
    }
}

// A buffer is never handed out again before the compositor released it, whatever the order of
// commits, releases and new sizes: a script of takes (attached at once), releases and checks.
TEST(WaylandBufferSlots, NeverAttachedBeforeReleased)
{
    struct TStepCase {
        char op;  // 't' take and attach, 'r' release slot, 'n' take must find none
        // The width and height asked for; a release ignores them.
        int a = 0, b = 0;
        int slot = -1;       // for 't': the slot expected; for 'r': the slot released
        bool make = false;   // for 't': made anew
    };
    struct TCase {
        const char* name;
        std::vector<TStepCase> steps;
    };
    // In the last case slot 0 is held at 10 x 10, so 20 x 20 makes slot 1. Once slot 0 is free it
    // is remade at 20 x 20, in preference to making a third buffer, and slot 1 later comes back as
    // it is because its size fits.
    const TCase cases[] = {
        {"the compositor holds each buffer until the next arrives (weston's pixman renderer)",
         {{'t', 10, 10, 0, true}, {'t', 10, 10, 1, true}, {'r', 0, 0, 0}, {'t', 10, 10, 0, false},
          {'r', 0, 0, 1}, {'t', 10, 10, 1, false}}},
        {"all three held: none until one comes back",
         {{'t', 10, 10, 0, true}, {'t', 10, 10, 1, true}, {'t', 10, 10, 2, true}, {'n', 10, 10}, {'r', 0, 0, 1},
          {'t', 10, 10, 1, false}}},
        {"a height-only resize remakes the buffer of the old height",
         {{'t', 10, 10, 0, true}, {'r', 0, 0, 0}, {'t', 10, 20, 0, true}, {'r', 0, 0, 0}, {'t', 20, 20, 0, true}}},
        {"a new size remakes a free buffer, never a held one",
         {{'t', 10, 10, 0, true}, {'t', 20, 20, 1, true}, {'r', 0, 0, 0}, {'t', 20, 20, 0, true},
          {'r', 0, 0, 1}, {'t', 20, 20, 1, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fw::TBufferSlots slots;
        for (const auto& step : c.steps) {
            if (step.op == 'r') {
                slots.Released(step.slot);
                continue;
            }
            const Fw::TBufferSlots::TTake take = slots.Take(step.a, step.b);
            if (step.op == 'n') {
                EXPECT_EQ(take.Slot, -1);
                continue;
            }
            // A slot of -1 must not reach the calls below as an index, so this ends the whole
            // test, not just the case.
            ASSERT_GE(take.Slot, 0);
            // Checked before Attached, because Attached is what marks the slot as held; Take alone
            // leaves it free.
            EXPECT_FALSE(slots.Busy(take.Slot)) << "slot " << take.Slot << " handed out while the compositor holds it";
            EXPECT_EQ(take.Slot, step.slot);
            EXPECT_EQ(take.Make, step.make);
            slots.Attached(take.Slot);
        }
        EXPECT_LE(slots.Count(), Fw::TBufferSlots::MAX);
    }
}

// A storm of configures, each of another size, while the compositor shows the last picture: the
// window draws once, at the last size, and libdecor is given no size between (its title bar is
// drawn again only with a picture), whatever the number of configures.
TEST(WaylandFrameSchedule, ConfiguresCoalescedToTheLastBeforeAFrame)
{
    TFrameRig rig;
    rig.Schedule.Configure(0, 0, true, 1, {1600, 1400});
    rig.PaintIfReady();
    // This settles the commit for the first picture, so 649 x 589 is the size libdecor has when
    // the storm begins.
    rig.Schedule.DecorationCommitted();
    for (int i = 0; i < 2000; ++i) {
        // The width changes with every step and all sizes stay inside the outputs, so none is
        // clamped or repeated. The last, at i = 1999, is 700 + 199 by 600 + 199, the 899 x 799
        // expected below. Floating and fixed states alternate.
        rig.Schedule.Configure(700 + i % 300, 600 + i % 200, i % 2 == 0, 1, {1600, 1400});
        rig.PaintIfReady();
        // An ASSERT, so that a failure reports the first wrong configure instead of up to 2000 of
        // them.
        ASSERT_EQ(rig.Schedule.Decorated(), (Fw::TSize{649, 589})) << "configure " << i;
    }
    rig.Schedule.FrameShown();
    rig.PaintIfReady();
    EXPECT_EQ(rig.Painted, (std::vector<std::string>{"649x589", "899x799"}));
}

// The largest content a compositor can give a window: the outputs' size (or the window's own,
// where larger), and never a picture of more than MAX_DEVICE_SIDE a side or MAX_PICTURE_BYTES,
// whatever the outputs and the scale say.
TEST(WaylandSizeLimits, LargestContent)
{
    struct TCase {
        const char* name;
        Fw::TSize outputs;
        float scale;
        Fw::TSize largest;
    };
    const Fw::TSize own{649, 589};
    // Width and height are compared with the window's own one by one: an output of 16384 x 100
    // gives 16384 x 589. At scale 2.5 the height of 3000 is kept, 7500 device pixels, and the
    // width gives way to 3578, or 8945 device pixels; at 4 bytes a pixel that is 268350000 bytes.
    const TCase cases[] = {
        {"an output larger than the window", {1600, 1400}, 1, {1600, 1400}},
        {"an output smaller than the window: the window's own size", {200, 150}, 1, {649, 589}},
        {"no output has told its size: a square within the bounds", {0, 0}, 1, {8191, 8191}},
        {"the largest outputs at scale 1: the longer side gives way", {16384, 16384}, 1, {8191, 8191}},
        {"a wide output", {16384, 100}, 1, {16384, 589}},
        {"scale 8 at a modest output", {800, 700}, 8, {800, 700}},
        {"a scale of 120000 is taken as 8", {16384, 16384}, 120000, {1023, 1023}},
        {"a scale that is no number is taken as 1", {800, 700}, NAN, {800, 700}},
        {"a scale of 0 is taken as 1", {800, 700}, 0, {800, 700}},
        {"a fractional scale", {4000, 3000}, 2.5f, {3578, 3000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Fw::TSize largest = Fw::LargestContent(c.outputs, own, c.scale);
        EXPECT_EQ(largest, c.largest) << largest.Width << "x" << largest.Height;
        // The same reading of the scale that LargestContent is expected to make: 1 for a value
        // that is not finite or not above 0, and at most MAX_SCALE. Using the raw 120000 here
        // would measure a picture that is not the one being limited.
        const float scale = std::isfinite(c.scale) && c.scale > 0 ? std::min(c.scale, float(Fw::MAX_SCALE)) : 1;
        const Fw::TSize device = Fw::DeviceSize(largest, scale);
        EXPECT_LE(device.Width, Fw::MAX_DEVICE_SIDE);
        EXPECT_LE(device.Height, Fw::MAX_DEVICE_SIDE);
        // Four bytes a pixel, multiplied as size_t so that a size far too large fails the
        // comparison instead of overflowing an int.
        EXPECT_LE(std::size_t(device.Width) * std::size_t(device.Height) * 4, Fw::MAX_PICTURE_BYTES);
    }
}

TEST(WaylandSizeLimits, DeviceSizeNeverOverflows)
{
    struct TCase {
        Fw::TSize logical;
        float scale;
        Fw::TSize device;
    };
    // Halves go up: 649 at 1.5 is 973.5 and becomes 974. INT_MAX times 8 does not fit an int, so
    // the limit has to be applied before the conversion. No side is below 1. Unlike
    // LargestContent, DeviceSize limits the product and not the scale: 100 at 1e30 gives 16384,
    // where a scale cut to 8 would give 800.
    const TCase cases[] = {{{649, 589}, 1.5f, {974, 884}}, {{INT_MAX, INT_MAX}, 8, {16384, 16384}},
                           {{0, -5}, 2, {1, 1}},           {{649, 589}, NAN, {649, 589}},
                           {{100, 100}, 1e30f, {16384, 16384}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.logical.Width) + "x" + std::to_string(c.logical.Height) + " at "
                     + std::to_string(c.scale));
        EXPECT_EQ(Fw::DeviceSize(c.logical, c.scale), c.device);
    }
}

// What a hostile compositor says of its outputs and scales, clamped as it comes in.
TEST(WaylandSizeLimits, OutputsAndScalesClamped)
{
    Fw::TOutputScales outputs;
    outputs.Add(1);
    outputs.SetScale(1, 120000);
    outputs.SetMode(1, 100000, -1);  // a height of 4294967295 on the wire
    outputs.Done(1);
    EXPECT_EQ(outputs.Scale(1), Fw::MAX_SCALE);
    // The mode is limited before it is divided by the scale: 100000 becomes 16384, and over 8 that
    // is 2048. Dividing first would give 12500, which is under the limit and would pass. The
    // negative height counts as 0.
    EXPECT_EQ(outputs.Extent(), (Fw::TSize{Fw::MAX_DEVICE_SIDE / Fw::MAX_SCALE, 0}));
    // Later values replace the clamped ones in full. A negative scale is taken as 1, so the extent
    // is then the mode itself.
    outputs.SetScale(1, -1);
    outputs.SetMode(1, 1920, 1080);
    outputs.Done(1);
    EXPECT_EQ(outputs.Scale(1), 1);
    EXPECT_EQ(outputs.Extent(), (Fw::TSize{1920, 1080}));

    Fw::TWindowScale window{outputs.Largest()};
    // In 120ths the first value asks for a scale of 1000. The second is the largest a 32-bit
    // unsigned number holds and would turn negative if it passed through an int. Both must end at
    // MAX_SCALE.
    for (const std::uint32_t preferred : {120000u, 4294967295u}) {
        SCOPED_TRACE(preferred);
        window.Prefer(preferred);
        EXPECT_FLOAT_EQ(window.Scale(), float(Fw::MAX_SCALE));
    }
}

} // namespace
