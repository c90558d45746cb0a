// How the button looks in each of its states, drawn through a style book whose elements all have
// colours of their own: the face shows the element of the state, the focus ring shows while the
// button has the focus unless its focus effect is off.

#include "support/Description.h"
#include "ui/TestForm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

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

} // namespace
