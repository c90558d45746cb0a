// The framework's own message box, shown where the backend has none (headless, acting as Wayland
// does): what it shows, what ends its nested loop, the owner's input dropped while it is up, and
// an error that the box itself cannot show.

#include "core/Exceptions.h"
#include "core/Utf8.h"
#include "ui/MessageForm.h"
#include "ui/MessageLayout.h"
#include "ui/TestForm.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Fw::TKey;
using TestForms::GoodDescription;
using TestForms::TShownForm;

// Button1 of the test form.
constexpr float BUTTON_X = 50, BUTTON_Y = 120;

// The box that a headless window shows; nullptr if the window shows another form.
Fw::TMessageForm* BoxOf(Fw::THeadlessWindow& window)
{
    auto* events = dynamic_cast<Fw::TFormWindow*>(&window.Events());
    return events != nullptr ? dynamic_cast<Fw::TMessageForm*>(&events->Form()) : nullptr;
}

// A click on the box's OK, where its layout put it, or `dx` beside it.
void ClickOk(Fw::THeadlessWindow& window, float dx = 0)
{
    const Fw::TRectF ok = BoxOf(window)->btnOK->BoundsRect();
    window.Click((ok.Left + ok.Right) / 2 + dx, (ok.Top + ok.Bottom) / 2);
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
                for (int x = 16; x < 200; ++x)
                    ink += (target.PixelAt(x, y) & 0xFFFFFF) != background;
        },
        // The owner's button, by mouse and by key, and its close button: all dropped.
        [&] { shown.Window->Click(BUTTON_X, BUTTON_Y); },
        [&] { shown.Window->Key(TKey::Return); },
        [&] { shown.Window->Events().CloseRequest(); },
        [&] { ClickOk(*shown.Box()); },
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
    const TStep ok = [](auto& box) { ClickOk(box); };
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
        {"a click beside OK", {[](auto& box) { ClickOk(box, -60); }, ok}, 0},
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
    // Twelve lines of 14-pixel text take about 200 pixels: far more than the one line that the box's
    // description gives its label.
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
// EMessageBoxError after the error it was to show is printed whole, a NUL byte in it escaped; the
// box's window goes and the owner takes input again.
TEST(OwnMessageBox, AnErrorWhoseBoxFailsIsPrintedFirst)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Cannot map the bitmap: it is mapped already", "Cannot map the bitmap: it is mapped already"},
        {std::string("before a NUL\0and after it", 25), "before a NUL\\x00and after it"},
    };
    for (const auto& [message, printed] : cases) {
        SCOPED_TRACE(printed);
        TFailingForm shown;
        shown.Form->ClickAction = [&message] { throw Fw::EBitmapError(message); };
        testing::internal::CaptureStderr();
        EXPECT_THROW(shown.Window->Click(BUTTON_X, BUTTON_Y), Fw::EMessageBoxError);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), shown.App.Title + ": " + printed + "\n");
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

// What standard error shows of a message: every character, none that cuts the line, hides what
// follows or drives the terminal (an escape sequence, a C1 control).
TEST(OwnMessageBox, ConsoleTextEscapesWhatATerminalWouldActOn)
{
    struct Case {
        const char* name;
        std::string message;
        std::string printed;
    };
    const Case cases[] = {
        {"plain, with a path", "Cannot open C:\\tmp\\a", "Cannot open C:\\tmp\\a"},
        {"lines and tabs", "a\nb\tc", "a\nb\tc"},
        {"a NUL", std::string("a\0b", 3), "a\\x00b"},
        {"an escape sequence and DEL", "\x1B[2J\x7F", "\\x1b[2J\\x7f"},
        {"a C1 control", "a\xC2\x9B" "31m", "a\\u009b31m"},
        {"Windows line ends", "a\r\nb\rc", "a\nb\nc"},
        {"invalid bytes", "a\xFF\xC3 \xE2\x82", "a\\xff\\xc3 \\xe2\\x82"},
        {"valid multibyte", "\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Fw::ConsoleText(c.message), c.printed);
    }
}

// On a screen smaller than the box would be, the box keeps within the work area that the backend
// gives (less what a window manager's frame may take) and OK stays whole inside it: a 200 x 150
// screen once got a 472 px box with OK off the screen. Narrower than OK itself, the box keeps OK.
TEST(OwnMessageBox, KeepsWithinASmallScreen)
{
    std::string paragraph;
    for (int i = 0; i < 6; ++i)
        paragraph += "The work bitmap could not be mapped for writing, as another mapping holds it. ";
    struct Case {
        const char* name;
        float width, height;
        std::string message;
        float maxWidth;  // of the client area
    };
    const Case cases[] = {
        {"200 x 150, short", 200, 150, "Cannot map the bitmap", 184},
        {"200 x 150, a paragraph", 200, 150, paragraph, 184},
        {"320 x 240, a word of 300 characters", 320, 240, std::string(300, 'W'), 304},
        {"80 x 60: OK and its margins only", 80, 60, paragraph, 112},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFailingForm shown;
        shown.Backend->WorkWidth = c.width;
        shown.Backend->WorkHeight = c.height;
        shown.Form->ClickAction = [&c] { throw Fw::Exception(c.message); };
        bool seen = false;
        shown.Backend->UserSteps = {[&] {
            Fw::THeadlessWindow* window = shown.Box();
            ASSERT_NE(window, nullptr);
            Fw::TMessageForm& box = *BoxOf(*window);
            seen = true;
            EXPECT_LE(window->ClientWidth, c.maxWidth);
            const Fw::TRectF ok = box.btnOK->BoundsRect();
            const Fw::TRectF label = box.lblMessage->BoundsRect();
            EXPECT_EQ(ok.Width(), 80.0f);
            EXPECT_GE(ok.Left, 16.0f);
            EXPECT_LE(ok.Right, static_cast<float>(window->ClientWidth) - 16);
            EXPECT_LE(ok.Bottom, static_cast<float>(window->ClientHeight) - 16);
            EXPECT_LE(label.Right, static_cast<float>(window->ClientWidth) - 16);
            EXPECT_LE(label.Bottom, ok.Top);
            // Every line shown stands within the label, which wraps at its narrower width.
            const Fw::TTextMetrics metrics = shown.Backend->TextMeasurer().MeasureText(
                box.lblMessage->Text(), box.lblMessage->ResultingFont(), label, box.lblMessage->ResultingTextSettings());
            for (const auto& line : metrics.Lines)
                EXPECT_LE(line.Bounds.Right, label.Right + 0.5f);
            window->Key(TKey::Return);
        }};
        testing::internal::CaptureStderr();
        EXPECT_NO_THROW(shown.Window->Click(BUTTON_X, BUTTON_Y));
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(seen);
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

// A message of each kind, laid out by the box on the renderer's own text metrics: every line it
// shows stands inside the box and above OK, and nothing is lost but what the ellipsis stands for,
// which standard error has whole.
TEST(OwnMessageBox, LaysOutEveryKindOfMessageWithinTheScreen)
{
    std::string paragraph;
    for (int i = 0; i < 20; ++i)
        paragraph += "The work bitmap could not be mapped for writing, as another mapping holds it. ";
    std::string path = "/home/user";
    while (path.size() < 312)
        path += "/a-folder-whose-name-is-long";
    std::string lines;
    for (int i = 1; i <= 2000; ++i)
        lines += "Line " + std::to_string(i) + "\n";
    struct Case {
        const char* name;
        std::string message;
        bool cut;
        std::string shows;  // a part of what the box must show
    };
    const Case cases[] = {
        {"short", "Cannot map the bitmap", false, "Cannot map the bitmap"},
        {"a long paragraph", paragraph, false, "another mapping holds it."},
        {"a long unbroken path", path, false, path.substr(280)},
        {"a 10,000-character word", std::string(10000, 'W'), true, "WWW"},
        {"2,000 lines", lines, true, "Line 1\nLine 2\n"},
        {"right to left", "\xD7\xA9\xD7\x92\xD7\x99\xD7\x90\xD7\x94: \xD7\x9C\xD7\x90 \xD7\xA0\xD7\x99\xD7\xAA\xD7\x9F", false,
         "\xD7\xA9\xD7\x92\xD7\x99\xD7\x90\xD7\x94"},
        {"invalid UTF-8", "bad \xFF\xFE bytes \xC3 end", false, "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes \xEF\xBF\xBD end"},
        {"a NUL", std::string("before\0after", 12), false, "before\xE2\x90\x80" "after"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFailingForm shown;
        shown.Backend->WorkHeight = 768;
        shown.Form->ClickAction = [&c] { throw Fw::Exception(c.message); };
        shown.Backend->UserSteps = {[&] {
            Fw::THeadlessWindow* window = shown.Box();
            ASSERT_NE(window, nullptr);
            Fw::TMessageForm& box = *BoxOf(*window);
            const Fw::TRectF client{0, 0, static_cast<float>(window->ClientWidth), static_cast<float>(window->ClientHeight)};
            const Fw::TRectF label = box.lblMessage->BoundsRect();
            const Fw::TRectF ok = box.btnOK->BoundsRect();
            EXPECT_LE(client.Bottom, 768.0f);
            EXPECT_EQ(box.lblMessage->ResultingFont().Size, 14.0f) << "the description's font size";
            for (const Fw::TRectF& part : {label, ok}) {
                EXPECT_GE(part.Left, 16.0f);
                EXPECT_LE(part.Right, client.Right - 16);
                EXPECT_GE(part.Top, 16.0f);
                EXPECT_LE(part.Bottom, client.Bottom - 16);
            }
            EXPECT_LE(label.Bottom, ok.Top) << "OK covers the message";
            // Every line of what is shown, as the label draws it.
            const std::string& text = box.lblMessage->Text();
            const Fw::TTextMetrics metrics = shown.Backend->TextMeasurer().MeasureText(
                text, box.lblMessage->ResultingFont(), label, box.lblMessage->ResultingTextSettings());
            ASSERT_FALSE(metrics.Lines.empty());
            for (const auto& line : metrics.Lines) {
                EXPECT_GE(line.Bounds.Left, label.Left - 0.5f);
                EXPECT_LE(line.Bounds.Right, label.Right + 0.5f);
                EXPECT_GE(line.Bounds.Top, label.Top - 0.5f);
                EXPECT_LE(line.Bounds.Bottom, label.Bottom + 0.5f);
            }
            EXPECT_NE(text.find(c.shows), std::string::npos) << text.substr(0, 200);
            // The text shown, less its ellipsis, and the part cut off make up the message.
            const std::string whole = Fw::DisplayText(c.message);
            EXPECT_EQ(box.TextCut(), c.cut);
            if (c.cut) {
                ASSERT_TRUE(text.ends_with(Fw::ELLIPSIS));
                EXPECT_EQ(text.substr(0, text.size() - Fw::ELLIPSIS.size()) + box.CutText(), whole);
                EXPECT_FALSE(box.CutText().empty());
            } else {
                EXPECT_EQ(text, whole);
            }
            window->Key(TKey::Return);
        }};
        testing::internal::CaptureStderr();
        EXPECT_NO_THROW(shown.Window->Click(BUTTON_X, BUTTON_Y));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(shown.Backend->UserSteps.empty());
        // Standard error has the whole message where the box cuts it, and nothing otherwise.
        EXPECT_EQ(err, c.cut ? shown.App.Title + ": " + c.message + "\n" : "");
    }
}

} // namespace
