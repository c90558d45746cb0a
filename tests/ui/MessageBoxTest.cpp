// The framework's own message box, shown where the backend has none (headless, acting as Wayland
// does): what it shows, what ends its nested loop, the owner's input dropped while it is up, and
// an error that the box itself cannot show.

#include "core/Exceptions.h"
#include "ui/MessageForm.h"
#include "ui/MessageLayout.h"
#include "ui/TestForm.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Fw::TKey;
using TestForms::GoodDescription;
using TestForms::TShownForm;

// Button1 of the test form, and OK of the box (80 x 30 at 304, 108).
constexpr float BUTTON_X = 50, BUTTON_Y = 120;
constexpr float OK_X = 344, OK_Y = 123;

// The box that a headless window shows; nullptr if the window shows another form.
Fw::TMessageForm* BoxOf(Fw::THeadlessWindow& window)
{
    auto* events = dynamic_cast<Fw::TFormWindow*>(&window.Events());
    return events != nullptr ? dynamic_cast<Fw::TMessageForm*>(&events->Form()) : nullptr;
}

int Clicks(const TShownForm& shown)
{
    int n = 0;
    for (const auto& call : shown.Form->Calls)
        n += call.Handler == "Button1Click";
    return n;
}

// A shown test form on a backend without a box of its own, whose click handler fails.
struct TFailingForm : TShownForm {
    TFailingForm() : TShownForm(GoodDescription())
    {
        Backend->NativeMessageBox = false;
        Form->ClickAction = [] { throw Fw::EBitmapError("Cannot map the bitmap: it is mapped already"); };
    }
    // The box's window while it is up: the last one made, if it is not the form's.
    [[nodiscard]] Fw::THeadlessWindow* Box() const
    {
        Fw::THeadlessWindow* last = Backend->LastWindow();
        return last != Window ? last : nullptr;
    }
};

TEST(OwnMessageBox, ShowsTheMessageOverItsOwnerWhoseInputIsDroppedUntilOk)
{
    TFailingForm shown;
    // What the box shows, noted while it is up.
    bool seen = false;
    std::string caption, text, okText;
    const Fw::IWindowHost* owner = nullptr;
    bool wraps = false, okFocused = false;
    int ink = 0;
    shown.Backend->UserSteps = {
        [&] {
            Fw::THeadlessWindow* box = shown.Box();
            ASSERT_NE(box, nullptr);
            Fw::TMessageForm* form = BoxOf(*box);
            ASSERT_NE(form, nullptr);
            seen = true;
            caption = box->Caption;
            owner = box->Owner;
            text = form->lblMessage->Text();
            wraps = form->lblMessage->TextSettings().WordWrap;
            okText = form->btnOK->Text();
            okFocused = form->Focused() == form->btnOK;
            // The message is drawn in the label: dark ink on its first line.
            Fw::TRenderTarget& target = box->PaintNow();
            const std::uint32_t background = form->BackgroundColor() & 0xFFFFFF;
            for (int y = 16; y < 40; ++y)
                for (int x = 16; x < 384; ++x)
                    ink += (target.PixelAt(x, y) & 0xFFFFFF) != background;
        },
        // The owner's button, by mouse and by key, and its close button: all dropped.
        [&] { shown.Window->Click(BUTTON_X, BUTTON_Y); },
        [&] { shown.Window->Key(TKey::Return); },
        [&] { shown.Window->Events().CloseRequest(); },
        [&] { shown.Box()->Click(OK_X, OK_Y); },
    };

    EXPECT_NO_THROW(shown.Window->Click(BUTTON_X, BUTTON_Y));
    ASSERT_TRUE(seen);
    EXPECT_EQ(caption, shown.App.Title);
    EXPECT_EQ(owner, shown.Window);
    EXPECT_EQ(text, "Cannot map the bitmap: it is mapped already");
    EXPECT_TRUE(wraps);
    EXPECT_EQ(okText, "OK");
    EXPECT_TRUE(okFocused);
    EXPECT_GT(ink, 50) << "the message is not drawn";

    EXPECT_EQ(shown.Backend->NestedLoops, 1);
    EXPECT_TRUE(shown.Backend->UserSteps.empty());
    EXPECT_TRUE(shown.Backend->Messages.empty()) << "the backend's own box was asked for";
    EXPECT_EQ(Clicks(shown), 1) << "input to the owner ran its handler while the box was up";
    EXPECT_FALSE(shown.Backend->Terminated) << "the owner's close request went through";
    EXPECT_EQ(shown.Box(), nullptr) << "the box's window is still there";

    // The owner takes input again: its button runs (and fails) once more.
    shown.Backend->UserSteps = {[&] { shown.Box()->Key(TKey::Escape); }};
    shown.Window->Key(TKey::Return);
    EXPECT_EQ(Clicks(shown), 2);
    EXPECT_EQ(shown.Backend->NestedLoops, 2);
}

TEST(OwnMessageBox, WhatEndsItsLoopAndWhatDoesNot)
{
    using TStep = std::function<void(Fw::THeadlessWindow&)>;
    const TStep ok = [](auto& box) { box.Click(OK_X, OK_Y); };
    struct Case {
        const char* name;
        std::vector<TStep> steps;
        std::size_t stepsLeft;  // steps still queued when the box ended
    };
    const Case cases[] = {
        {"OK", {ok, ok}, 1},
        {"Enter", {[](auto& box) { box.Key(TKey::Return); }, ok}, 1},
        {"Escape", {[](auto& box) { box.Key(TKey::Escape); }, ok}, 1},
        {"Space on the focused OK", {[](auto& box) { box.Key(TKey::Space); }, ok}, 1},
        {"the close button", {[](auto& box) { box.Events().CloseRequest(); }, ok}, 1},
        {"a click beside OK", {[](auto& box) { box.Click(200, 123); }, ok}, 0},
        {"Tab", {[](auto& box) { box.Key(TKey::Tab); }, ok}, 0},
        {"Enter repeated from a held key", {[](auto& box) { box.Events().KeyDown({TKey::Return, 0, true}); }, ok}, 0},
        {"Ctrl+Enter", {[](auto& box) { box.Key(TKey::Return, Fw::ssCtrl); }, ok}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFailingForm shown;
        for (const TStep& step : c.steps)
            shown.Backend->UserSteps.push_back([&shown, step] { step(*shown.Box()); });
        EXPECT_NO_THROW(shown.Window->Click(BUTTON_X, BUTTON_Y));
        EXPECT_EQ(shown.Backend->UserSteps.size(), c.stepsLeft);
        EXPECT_EQ(shown.Box(), nullptr);
    }
}

// A message longer than the box's own label grows the box: every line is drawn, above OK, and OK
// is where it can be clicked.
TEST(OwnMessageBox, GrowsToALongMessage)
{
    TFailingForm shown;
    std::string message = "First line";
    for (int line = 2; line <= 12; ++line)
        message += "\nLine " + std::to_string(line);
    shown.Form->ClickAction = [&message] { throw Fw::EBitmapError(message); };
    int boxHeight = 0, lastInkRow = -1;
    float okTop = 0;
    shown.Backend->UserSteps = {[&] {
        Fw::THeadlessWindow* box = shown.Box();
        ASSERT_NE(box, nullptr);
        Fw::TMessageForm& form = *BoxOf(*box);
        boxHeight = box->ClientHeight;
        okTop = form.btnOK->Top();
        Fw::TRenderTarget& target = box->PaintNow();
        const std::uint32_t background = form.BackgroundColor() & 0xFFFFFF;
        for (int y = 0; y < static_cast<int>(okTop); ++y)
            for (int x = 16; x < 120; ++x)
                if ((target.PixelAt(x, y) & 0xFFFFFF) != background)
                    lastInkRow = y;
        box->Click(form.btnOK->Left() + 10, okTop + 10);
    }};
    EXPECT_NO_THROW(shown.Window->Click(BUTTON_X, BUTTON_Y));
    EXPECT_TRUE(shown.Backend->UserSteps.empty());
    EXPECT_EQ(shown.Box(), nullptr) << "a click on the moved OK did not close the box";
    // Twelve lines of 14-pixel text take about 200 pixels: more than the box's 80 for its label.
    EXPECT_GT(boxHeight, 150 + 100);
    EXPECT_GT(lastInkRow, 16 + 11 * 14) << "the last lines are not drawn";
    EXPECT_GT(okTop, static_cast<float>(lastInkRow)) << "OK covers the message";
}

// A paint of the owner that fails while a box is up (the nested loop repaints it) brings a second
// box over the first, which takes no input meanwhile; closing the second leaves the owner blocked
// until the first is closed too.
TEST(OwnMessageBox, ABoxOverAnotherLeavesTheOwnerBlockedForTheFirst)
{
    TFailingForm shown;
    std::size_t windowsWithBoth = 0;
    Fw::THeadlessWindow* first = nullptr;
    shown.Backend->UserSteps = {
        [&] {
            first = shown.Box();
            shown.Form->PaintAction = [] { throw Fw::Exception("paint failed"); };
            shown.Window->PaintNow();
        },
        [&] { first->Key(TKey::Escape); },  // dropped: the second box is up
        [&] {
            windowsWithBoth = shown.Backend->Windows().size();
            EXPECT_NE(shown.Box(), first);
            shown.Box()->Key(TKey::Escape);  // the second box
        },
        [&] { shown.Window->Click(BUTTON_X, BUTTON_Y); },
        [&] { shown.Box()->Key(TKey::Escape); },  // the first
    };
    EXPECT_NO_THROW(shown.Window->Click(BUTTON_X, BUTTON_Y));
    EXPECT_EQ(windowsWithBoth, 3u);
    EXPECT_EQ(shown.Backend->NestedLoops, 2);
    EXPECT_TRUE(shown.Backend->UserSteps.empty());
    EXPECT_EQ(Clicks(shown), 1) << "the owner took a click between the two boxes' ends";
    EXPECT_FALSE(shown.Form->InputBlocked());
}

// The box's own failure (here its loop waits for input that never comes) leaves as
// EMessageBoxError after the error it was to show is printed whole, a NUL byte in it too; the
// box's window goes and the owner takes input again.
TEST(OwnMessageBox, AnErrorWhoseBoxFailsIsPrintedFirst)
{
    for (const std::string& message : {std::string("Cannot map the bitmap: it is mapped already"),
                                       std::string("before a NUL\0and after it", 25)}) {
        SCOPED_TRACE(message);
        TFailingForm shown;
        shown.Form->ClickAction = [&message] { throw Fw::EBitmapError(message); };
        testing::internal::CaptureStderr();
        EXPECT_THROW(shown.Window->Click(BUTTON_X, BUTTON_Y), Fw::EMessageBoxError);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), shown.App.Title + ": " + message + "\n");
        EXPECT_EQ(shown.Box(), nullptr);
        EXPECT_FALSE(shown.Form->InputBlocked());
    }
}

// The last-chance handler whose box cannot be shown prints the error, then why no box came.
TEST(OwnMessageBox, TheLastChanceHandlerPrintsWhyItsBoxFailedAfterTheError)
{
    testing::internal::CaptureStderr();
    const int code = Fw::RunProgram([&] {
        auto backend = Fw::CreateHeadlessBackend();
        backend->NativeMessageBox = false;  // and no test step to answer the box's loop
        Fw::Application.UseBackend(std::move(backend));
        throw Fw::EReadError("Form1.Label1.Text: expected text");
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              Fw::Application.Title + ": Form1.Label1.Text: expected text\n" + Fw::Application.Title
                  + ": A nested message loop waits for input that no test step gives\n");
}

// What a box shows for the characters of a message: one character for each, none that hides the
// rest.
TEST(OwnMessageBox, DisplayTextShowsEveryCharacter)
{
    struct Case {
        const char* name;
        std::string message;
        std::string shown;
    };
    const Case cases[] = {
        {"plain", "Cannot map", "Cannot map"},
        {"lines and tabs", "a\nb\tc", "a\nb\tc"},
        {"a NUL", std::string("a\0b", 3), "a\xE2\x90\x80" "b"},
        {"controls", "\x01\x1B\x7F", "\xE2\x90\x81\xE2\x90\x9B\xE2\x90\xA1"},
        {"Windows line ends", "a\r\nb\rc", "a\nb\nc"},
        {"invalid bytes", "a\xFF\xC3 \xE2\x82", "a\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"valid multibyte", "\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Fw::DisplayText(c.message), c.shown);
    }
}

// An error that ends the program (the window could not be built) is shown in the box too, with
// no owner, after it is printed.
TEST(OwnMessageBox, TheLastChanceHandlerShowsItWithoutAnOwner)
{
    std::string text, caption;
    bool hasOwner = true;
    testing::internal::CaptureStderr();
    const int code = Fw::RunProgram([&] {
        auto backend = Fw::CreateHeadlessBackend();
        backend->NativeMessageBox = false;
        Fw::THeadlessBackend& headless = *backend;
        headless.UserSteps = {[&] {
            Fw::THeadlessWindow* box = headless.LastWindow();
            text = BoxOf(*box)->lblMessage->Text();
            caption = box->Caption;
            hasOwner = box->Owner != nullptr;
            box->Key(TKey::Return);
        }};
        Fw::Application.UseBackend(std::move(backend));
        throw Fw::EReadError("Form1.Label1.Text: expected text");
    });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(err, Fw::Application.Title + ": Form1.Label1.Text: expected text\n");
    EXPECT_EQ(text, "Form1.Label1.Text: expected text");
    EXPECT_EQ(caption, Fw::Application.Title);
    EXPECT_FALSE(hasOwner);
}

} // namespace
