// How the button looks in each of its states, drawn through a style book whose elements all have
// colours of their own: the face shows the element of the state, the focus ring shows while the
// button has the focus unless its focus effect is off. In high contrast the window, the button and
// the label take the system's colours instead, and the image keeps what its handler draws.

#include "support/Description.h"
#include "ui/TestForm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

namespace {

using Fw::TMouseButton;
using Fw::TMouseEvent;
using TestForms::TShownForm;

constexpr std::uint32_t FACE = 0x102030, HOT = 0x405060, PRESSED = 0x708090, RING = 0xA0B0C0;

// GoodDescription with a button style of distinct colours (square corners, so that every edge
// pixel is one colour) and the button's focus effect as given.
nlohmann::json LookDescription(bool disableFocusEffect)
{
    using nlohmann::json;
    auto rectangle = [](const char* name, std::uint32_t fill) {
        char colour[10];
        std::snprintf(colour, sizeof colour, "#FF%06X", fill);
        return json{{"class", "TRectangle"}, {"properties", {{"StyleName", name}, {"Fill.Color", colour}}}};
    };
    json description = TestForms::GoodDescription();
    json& resource = TestDescriptions::Child(description, "StyleBook1")["properties"]["Resource"];
    resource["children"].push_back(
        {{"class", "TLayout"},
         {"properties", {{"StyleName", "Buttonstyle"}}},
         {"children",
          json::array({rectangle("background", FACE), rectangle("hot", HOT), rectangle("pressed", PRESSED),
                       {{"class", "TRectangle"},
                        {"properties", {{"StyleName", "focus"}, {"Stroke.Color", "#FFA0B0C0"}, {"Stroke.Thickness", 2.0}}}},
                       {{"class", "TText"}, {"properties", {{"StyleName", "text"}, {"Color", "claBlack"}}}}})}});
    TestDescriptions::Child(description, "Button1")["properties"]["DisableFocusEffect"] = disableFocusEffect;
    return description;
}

TEST(ButtonLook, EachStateWithAndWithoutTheFocusEffect)
{
    enum class TState { Idle, Hot, Pressed, PressedMovedOff };
    struct Case {
        const char* name;
        TState state;
        bool focused;
        bool disableFocusEffect;
        std::uint32_t face;  // inside, away from the caption
        std::uint32_t edge;  // the left edge, where the focus ring lies
    };
    const Case cases[] = {
        {"idle", TState::Idle, false, false, FACE, FACE},
        {"idle, focused", TState::Idle, true, false, FACE, RING},
        {"idle, focused, no focus effect", TState::Idle, true, true, FACE, FACE},
        {"hot", TState::Hot, false, false, HOT, HOT},
        {"hot, focused", TState::Hot, true, false, HOT, RING},
        {"hot, focused, no focus effect", TState::Hot, true, true, HOT, HOT},
        {"pressed (focused by the press)", TState::Pressed, true, false, PRESSED, RING},
        {"pressed, no focus effect", TState::Pressed, true, true, PRESSED, PRESSED},
        {"pressed, then the mouse moved off", TState::PressedMovedOff, true, false, FACE, RING},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TShownForm shown(LookDescription(c.disableFocusEffect));
        auto mouse = [&](TMouseEvent::TKind kind, float x, float y) {
            shown.Window->Events().MouseEvent({kind, TMouseButton::Left, x, y, 0});
        };
        // Button1 spans x 10 to 90, y 100 to 140.
        switch (c.state) {
        case TState::Idle: break;
        case TState::Hot: mouse(TMouseEvent::TKind::Move, 50, 120); break;
        case TState::Pressed:
            mouse(TMouseEvent::TKind::Move, 50, 120);
            mouse(TMouseEvent::TKind::Down, 50, 120);
            break;
        case TState::PressedMovedOff:
            mouse(TMouseEvent::TKind::Move, 50, 120);
            mouse(TMouseEvent::TKind::Down, 50, 120);
            mouse(TMouseEvent::TKind::Move, 250, 180);
            break;
        }
        shown.Form->SetFocused(c.focused ? shown.Form->Button1 : nullptr);
        ASSERT_EQ(shown.Form->Button1->IsFocused(), c.focused);

        Fw::TRenderTarget& target = shown.Window->PaintNow();
        EXPECT_EQ(target.PixelAt(14, 104) & 0xFFFFFF, c.face);
        EXPECT_EQ(target.PixelAt(10, 120) & 0xFFFFFF, c.edge);
        EXPECT_EQ(target.PixelAt(11, 120) & 0xFFFFFF, c.edge) << "the ring is two pixels wide";
        EXPECT_EQ(target.PixelAt(12, 120) & 0xFFFFFF, c.face) << "and no wider";
        EXPECT_EQ(target.PixelAt(9, 120) & 0xFFFFFF, shown.Form->BackgroundColor() & 0xFFFFFF)
            << "nothing outside the button";
    }
}

// Whether some pixel of `target` in the box (left, top, right, bottom) passes `test`.
bool AnyPixel(Fw::TRenderTarget& target, int left, int top, int right, int bottom,
              const std::function<bool(std::uint32_t)>& test)
{
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (test(target.PixelAt(x, y) & 0xFFFFFF))
                return true;
    return false;
}

TEST(ButtonLook, HighContrastTakesTheSystemColours)
{
    constexpr std::uint32_t WINDOW = 0x000000, WINDOW_TEXT = 0xFFFF00, BUTTON_FACE = 0x202020,
                            BUTTON_TEXT = 0x00FFFF, HIGHLIGHT = 0x00C000, HIGHLIGHT_TEXT = 0xFF00FF,
                            BITMAP = 0x336699;
    enum class TState { Idle, Hot, Pressed };
    struct Case {
        const char* name;
        TState state;
        bool focused;
        std::uint32_t face;     // inside, away from the caption
        std::uint32_t edge;     // the left edge
        int edgeWidth;          // how many pixels of it the frame covers
        std::uint32_t caption;  // the colour of the caption's ink
    };
    const Case cases[] = {
        {"idle", TState::Idle, false, BUTTON_FACE, BUTTON_TEXT, 1, BUTTON_TEXT},
        {"idle, focused", TState::Idle, true, BUTTON_FACE, BUTTON_TEXT, 2, BUTTON_TEXT},
        {"hot", TState::Hot, false, BUTTON_FACE, HIGHLIGHT, 1, BUTTON_TEXT},
        {"pressed (focused by the press)", TState::Pressed, true, HIGHLIGHT, BUTTON_TEXT, 2, HIGHLIGHT_TEXT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TShownForm shown(LookDescription(false));
        auto* image = dynamic_cast<Fw::TImage*>(shown.Form->FindComponent("Image1"));
        ASSERT_NE(image, nullptr);
        auto opaque = [](std::uint32_t rgb) { return 0xFF000000 | rgb; };
        shown.Form->PaintAction = [image, opaque] { image->Canvas().FillRect({0, 0, 100, 80}, opaque(BITMAP)); };
        shown.Window->Contrast = {true,
                                  opaque(WINDOW),
                                  opaque(WINDOW_TEXT),
                                  opaque(BUTTON_FACE),
                                  opaque(BUTTON_TEXT),
                                  opaque(HIGHLIGHT),
                                  opaque(HIGHLIGHT_TEXT)};
        auto mouse = [&](TMouseEvent::TKind kind) {
            shown.Window->Events().MouseEvent({kind, TMouseButton::Left, 50, 120, 0});
        };
        if (c.state != TState::Idle)
            mouse(TMouseEvent::TKind::Move);
        if (c.state == TState::Pressed)
            mouse(TMouseEvent::TKind::Down);
        shown.Form->SetFocused(c.focused ? shown.Form->Button1 : nullptr);

        Fw::TRenderTarget& target = shown.Window->PaintNow();
        EXPECT_EQ(target.PixelAt(250, 180) & 0xFFFFFF, WINDOW) << "the window's background";
        EXPECT_EQ(shown.Form->BackgroundColor() & 0xFFFFFF, WINDOW);
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{50, 40}, std::pair{99, 79}})
            EXPECT_EQ(target.PixelAt(x, y) & 0xFFFFFF, BITMAP) << "the image at " << x << ", " << y;
        EXPECT_EQ(target.PixelAt(9, 120) & 0xFFFFFF, WINDOW) << "nothing outside the button";
        EXPECT_EQ(target.PixelAt(14, 104) & 0xFFFFFF, c.face);
        for (int x = 10; x < 10 + c.edgeWidth; ++x)
            EXPECT_EQ(target.PixelAt(x, 120) & 0xFFFFFF, c.edge) << "the frame at x " << x;
        EXPECT_EQ(target.PixelAt(10 + c.edgeWidth, 120) & 0xFFFFFF, c.face) << "and no wider";

        // The captions are drawn smoothed: some pixels are the text colour itself, and every other
        // pixel lies between it and the colour below.
        auto near = [](std::uint32_t colour, std::uint32_t wanted) {
            for (int shift = 0; shift < 24; shift += 8) {
                const int have = static_cast<int>((colour >> shift) & 0xFF);
                const int want = static_cast<int>((wanted >> shift) & 0xFF);
                if (std::abs(have - want) > 0x18)
                    return false;
            }
            return true;
        };
        EXPECT_TRUE(AnyPixel(target, 12, 102, 88, 138, [&](std::uint32_t p) { return near(p, c.caption); }))
            << "the button's caption";
        EXPECT_TRUE(AnyPixel(target, 120, 100, 270, 120, [&](std::uint32_t p) { return near(p, WINDOW_TEXT); }))
            << "the label's text";
        EXPECT_FALSE(AnyPixel(target, 120, 100, 270, 120, [](std::uint32_t p) { return (p & 0xFF) > 0x18; }))
            << "no colour in the label but blends of black and yellow";
    }
}

} // namespace
