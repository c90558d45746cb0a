// The button on a shown form (headless backend): what activates it and what does not, focus, and
// errors raised in its handler going to the application's default reporting.

#include "core/Exceptions.h"
#include "ui/TestForm.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

using Fw::TKey;
using Fw::TMouseButton;
using Fw::TMouseEvent;
using TestForms::GoodDescription;
using TestForms::TShownForm;

// Button1 spans x 10 to 90, y 100 to 140; nothing lies at OUTSIDE.
constexpr float ON_X = 50, ON_Y = 120;
// The y is what clears Label1 here: x 250 lies within the label's 120 to 270, but the label ends
// at y 120.
constexpr float OUTSIDE_X = 250, OUTSIDE_Y = 180;

// Sends one mouse event on its own, so that a case can press, move and release at different points
// or mix the buttons. Nothing adds a matching release, so a case that presses the button has to
// send the release itself.
void Mouse(Fw::THeadlessWindow& window, TMouseEvent::TKind kind, float x, float y,
           TMouseButton button = TMouseButton::Left)
{
    window.Events().MouseEvent({kind, button, x, y, 0});
}

// Handler and sender must both match, because other handlers of the form, such as FormCreate and
// Image1Paint, record into the same list. The list is not cleared between calls, so the count runs
// over the whole life of the form.
int Clicks(const TShownForm& shown)
{
    int n = 0;
    for (const auto& call : shown.Form->Calls)
        n += call.Handler == "Button1Click" && call.Sender == shown.Form->Button1;
    return n;
}

TEST(ButtonActivation, InputThatActivatesAndInputThatDoesNot)
{
    using Kind = TMouseEvent::TKind;
    struct Case {
        const char* name;
        std::function<void(Fw::THeadlessWindow&)> input;
        // Also the expected number of input discards, since each run of the handler ends with one.
        int clicks;
    };
    // The key cases need no click first, because the button has the focus once the window shows.
    // The point (10, 100) is the button's top left corner and counts as inside, while x 90.5 is
    // already past its right edge at 90.
    const Case cases[] = {
        {"left click", [](auto& w) { w.Click(ON_X, ON_Y); }, 1},
        {"left click at the edge", [](auto& w) { w.Click(10, 100); }, 1},
        {"left click with Shift held", [](auto& w) { w.Click(ON_X, ON_Y, Fw::ssShift); }, 1},
        {"Return", [](auto& w) { w.Key(TKey::Return); }, 1},
        {"Space", [](auto& w) { w.Key(TKey::Space); }, 1},
        {"Shift+Space", [](auto& w) { w.Key(TKey::Space, Fw::ssShift); }, 0},
        {"Ctrl+Return", [](auto& w) { w.Key(TKey::Return, Fw::ssCtrl); }, 0},
        {"Alt+Space", [](auto& w) { w.Key(TKey::Space, Fw::ssAlt); }, 0},
        {"Meta+Return", [](auto& w) { w.Key(TKey::Return, Fw::ssMeta); }, 0},
        {"auto-repeated Space", [](auto& w) { w.Events().KeyDown({TKey::Space, 0, true}); }, 0},
        {"auto-repeated Return", [](auto& w) { w.Events().KeyDown({TKey::Return, 0, true}); }, 0},
        {"Escape", [](auto& w) { w.Key(TKey::Escape); }, 0},
        {"Tab", [](auto& w) { w.Key(TKey::Tab); }, 0},
        {"another key", [](auto& w) { w.Key(TKey::Other); }, 0},
        {"click elsewhere", [](auto& w) { w.Click(OUTSIDE_X, OUTSIDE_Y); }, 0},
        {"click just outside", [](auto& w) { w.Click(90.5f, 120); }, 0},
        {"right click", [](auto& w) {
             Mouse(w, Kind::Down, ON_X, ON_Y, TMouseButton::Right);
             Mouse(w, Kind::Up, ON_X, ON_Y, TMouseButton::Right);
         }, 0},
        {"pressed on the button, released outside", [](auto& w) {
             // The place of the release decides: the press alone fires nothing, and letting go
             // elsewhere drops it.
             Mouse(w, Kind::Down, ON_X, ON_Y);
             Mouse(w, Kind::Move, OUTSIDE_X, OUTSIDE_Y);
             Mouse(w, Kind::Up, OUTSIDE_X, OUTSIDE_Y);
         }, 0},
        {"pressed outside, released on the button", [](auto& w) {
             // The reverse holds too: a release over the button counts only if the press began
             // there.
             Mouse(w, Kind::Down, OUTSIDE_X, OUTSIDE_Y);
             Mouse(w, Kind::Move, ON_X, ON_Y);
             Mouse(w, Kind::Up, ON_X, ON_Y);
         }, 0},
        {"pressed, moved out and back, released on the button", [](auto& w) {
             // Leaving the button does not cancel the press for good. The release at (55, 125) is
             // another point than the press, but still inside, so it clicks.
             Mouse(w, Kind::Down, ON_X, ON_Y);
             Mouse(w, Kind::Move, OUTSIDE_X, OUTSIDE_Y);
             Mouse(w, Kind::Move, ON_X + 5, ON_Y + 5);
             Mouse(w, Kind::Up, ON_X + 5, ON_Y + 5);
         }, 1},
        {"right press, left release", [](auto& w) {
             // Press and release must be of the same mouse button to make a click.
             Mouse(w, Kind::Down, ON_X, ON_Y, TMouseButton::Right);
             Mouse(w, Kind::Up, ON_X, ON_Y);
         }, 0},
        {"two clicks", [](auto& w) { w.Click(ON_X, ON_Y); w.Click(ON_X, ON_Y); }, 2},
        // How chords are routed is the mouse router's (MouseRouterTest.cpp); here, that the button
        // takes a left click made inside another button's capture.
        {"right down, left click inside the right press", [](auto& w) {
             // The left pair is nested inside the right pair. It gives the one click, and the
             // outer pair adds none.
             Mouse(w, Kind::Down, ON_X, ON_Y, TMouseButton::Right);
             Mouse(w, Kind::Down, ON_X, ON_Y);
             Mouse(w, Kind::Up, ON_X, ON_Y);
             Mouse(w, Kind::Up, ON_X, ON_Y, TMouseButton::Right);
         }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new form for each case keeps recorded calls, discards, focus and pressed state from
        // leaking into the next one.
        TShownForm shown(GoodDescription());
        ASSERT_NE(shown.Window, nullptr);
        c.input(*shown.Window);
        EXPECT_EQ(Clicks(shown), c.clicks);
        EXPECT_EQ(shown.Window->InputDiscards, c.clicks) << "input queued during a handler is dropped after it";
        // Holds for every case, including those released outside the button or with the other
        // mouse button.
        EXPECT_FALSE(shown.Form->Button1->IsPressed());
        EXPECT_TRUE(shown.Backend->Messages.empty());
    }
}

TEST(ButtonActivation, KeysActivateOnlyTheFocusedButton)
{
    TShownForm shown(GoodDescription());
    EXPECT_EQ(shown.Form->Focused(), shown.Form->Button1) << "the button has the focus when the window shows";

    // Without this the button would still have the focus it got when the window was shown, and
    // both keys would click it.
    shown.Form->SetFocused(nullptr);
    shown.Window->Key(TKey::Space);
    shown.Window->Key(TKey::Return);
    EXPECT_EQ(Clicks(shown), 0);

    // A click gives it the focus back, and keys work again.
    shown.Window->Click(ON_X, ON_Y);
    EXPECT_EQ(shown.Form->Focused(), shown.Form->Button1);
    shown.Window->Key(TKey::Space);
    // One from the mouse click that brought the focus back and one from Space; the two keys sent
    // without focus added nothing.
    EXPECT_EQ(Clicks(shown), 2);
}

TEST(ButtonActivation, LabelsAndEmptyPlacesTakeNeitherClicksNorFocus)
{
    TShownForm shown(GoodDescription());
    // Label1 spans x 120 to 270, y 100 to 120, so this point is well inside it.
    shown.Window->Click(130, 110);  // on Label1
    shown.Window->Click(OUTSIDE_X, OUTSIDE_Y);
    // A click on a place that takes no focus leaves it where it was instead of clearing it.
    EXPECT_EQ(shown.Form->Focused(), shown.Form->Button1);
    EXPECT_EQ(Clicks(shown), 0);
}

TEST(HandlerErrors, GoToTheDefaultReportingAndTheWindowCarriesOn)
{
    struct Case {
        const char* name;
        // Runs inside the click handler. One case throws a framework type and one a plain standard
        // exception, and both must end in a box that holds just the exception's message.
        std::function<void()> raise;
        const char* message;
    };
    const Case cases[] = {
        {"framework error", [] { throw Fw::EBitmapError("Cannot map the bitmap"); }, "Cannot map the bitmap"},
        {"standard error", [] { throw std::runtime_error("out of range"); }, "out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TShownForm shown(GoodDescription());
        shown.Form->ClickAction = c.raise;

        shown.Window->Click(ON_X, ON_Y);
        // Stops the test here if there is no box, because the next lines index the first message.
        ASSERT_EQ(shown.Backend->Messages.size(), 1u);
        EXPECT_EQ(shown.Backend->Messages[0].Text, c.message);
        EXPECT_EQ(shown.Backend->Messages[0].Title, shown.App.Title);
        EXPECT_EQ(shown.Backend->Messages[0].Owner, shown.Window) << "the box belongs to the window";
        EXPECT_EQ(shown.Window->InputDiscards, 1) << "input is discarded after a failed handler too";

        // The window carries on: the next activation runs the handler again.
        shown.Window->Key(TKey::Return);
        // Both runs are counted although each one threw. Return reaches the button because the
        // click left the focus on it.
        EXPECT_EQ(Clicks(shown), 2);
        // Every failed click gets a box of its own, unlike failing paints, which are reported once
        // for a streak.
        EXPECT_EQ(shown.Backend->Messages.size(), 2u);
        EXPECT_EQ(shown.Window->InputDiscards, 2);
        EXPECT_FALSE(shown.Backend->Terminated);
    }
}

TEST(HandlerErrors, AFailedPaintHandlerIsReportedAndTheRestIsPainted)
{
    TShownForm shown(GoodDescription());
    shown.Form->PaintAction = [] { throw Fw::Exception("paint failed"); };
    Fw::TRenderTarget& target = shown.Window->PaintNow();
    ASSERT_EQ(shown.Backend->Messages.size(), 1u);
    EXPECT_EQ(shown.Backend->Messages[0].Text, "paint failed");
    // The button, painted after the image, still shows: its face differs from the background.
    const std::uint32_t background = shown.Form->BackgroundColor() & 0xFFFFFF;
    // x 200, y 10 lies right of the image and above the label, so only the form's background is
    // drawn there.
    EXPECT_EQ(target.PixelAt(200, 10) & 0xFFFFFF, background);
    EXPECT_NE(target.PixelAt(ON_X - 30, ON_Y) & 0xFFFFFF, background);
}

// A paint handler that fails on every repaint: its box is shown once the failed frame is on the
// screen, and once for the whole streak of failing paints, although every box asks for a repaint;
// a paint that succeeds ends the streak.
TEST(HandlerErrors, APaintThatKeepsFailingIsReportedOnceAfterItsFrame)
{
    TShownForm shown(GoodDescription());
    shown.Form->PaintAction = [] { throw Fw::Exception("paint failed"); };
    // A target of the test's own lets Paint and Presented be called apart, with a look at the
    // messages between them; PaintNow gives no such chance.
    const auto target = shown.Backend->Renderer().CreateRenderTarget(300, 200, 1);
    shown.Window->Events().Paint(target->Canvas(), 300, 200);
    EXPECT_TRUE(shown.Backend->Messages.empty()) << "no box before the frame is presented";
    shown.Window->Events().Presented();
    ASSERT_EQ(shown.Backend->Messages.size(), 1u);
    EXPECT_EQ(shown.Backend->Messages[0].Text, "paint failed");

    // These five paints belong to the streak that was already reported, so the count stays at 1.
    for (int repaint = 0; repaint < 5; ++repaint)
        shown.Window->PaintNow();
    EXPECT_EQ(shown.Backend->Messages.size(), 1u);

    // With no action the paint handler succeeds, which ends the first streak. The two failing
    // paints after it form a second streak and add one box between them, making 2 in all.
    shown.Form->PaintAction = nullptr;
    shown.Window->PaintNow();
    shown.Form->PaintAction = [] { throw Fw::Exception("paint failed again"); };
    shown.Window->PaintNow();
    shown.Window->PaintNow();
    ASSERT_EQ(shown.Backend->Messages.size(), 2u);
    EXPECT_EQ(shown.Backend->Messages[1].Text, "paint failed again");
}

// Where no message box can be shown, the error goes to standard error before the box's own
// failure leaves (for the last-chance handler to print after it).
TEST(HandlerErrors, AnErrorNoBoxCanShowIsPrintedFirst)
{
    struct Case {
        const char* name;
        std::function<void(TShownForm&)> fail;
    };
    const Case cases[] = {
        {"click handler",
         [](TShownForm& shown) {
             shown.Form->ClickAction = [] { throw Fw::EBitmapError("no storage"); };
             shown.Window->Click(ON_X, ON_Y);
         }},
        {"paint handler",
         [](TShownForm& shown) {
             shown.Form->PaintAction = [] { throw Fw::EBitmapError("no storage"); };
             shown.Window->PaintNow();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TShownForm shown(GoodDescription());
        // Makes the backend fail when it is asked for a box, so that the reporting itself runs
        // into an error.
        shown.Backend->MessageFailure = "Cannot show a message box: No message system available";
        // The capture has to begin before the failure and is read only after the exception has
        // left.
        testing::internal::CaptureStderr();
        // What leaves is the box's error, not the handler's EBitmapError, so the handler's message
        // would be lost if it were not printed first.
        EXPECT_THROW(c.fail(shown), Fw::EMessageBoxError);
        // The whole output is compared: the title, the handler's message and a line end. The box's
        // own failure text must not be in it.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), shown.App.Title + ": no storage\n");
    }
}

} // namespace
