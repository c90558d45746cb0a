// What a form tells assistive technology of its live regions: a change of a result line is
// announced at once while the form is idle, and the changes a handler makes are announced together,
// in reading order, once it ends. And what its image area shows, in words.

#include "gfx/Bitmap.h"
#include "support/Description.h"
#include "ui/TestForm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using TestForms::GoodDescription;
using TestForms::TShownForm;

// The events a form sends, as "kind node text" lines.
struct TRecordingSink : Fw::IAccessibleSink {
    // Kept in order of arrival. The tests compare the whole list, so an extra, missing or
    // misplaced event fails them.
    std::vector<std::string> Events;

    void Notify(const Fw::TAccEvent& event) override
    {
        // Indexed by the value of the event's kind, so the order here must match the enumeration,
        // and a new kind needs an entry or the index runs past the end.
        static const char* const KINDS[] = {"name", "focus", "busy", "announce"};
        std::string line = std::string(KINDS[static_cast<int>(event.Kind)]) + " " + std::to_string(event.Node);
        if (event.Kind == Fw::TAccEvent::TKind::BusyChanged)
            line += event.On ? " on" : " off";
        // A setting other than polite is written as "(?)", so an announcement with the wrong
        // urgency fails the comparison.
        if (event.Kind == Fw::TAccEvent::TKind::Announcement)
            line += " " + event.Text + (event.Live == Fw::TAccLiveSetting::Polite ? " (polite)" : " (?)");
        Events.push_back(line);
    }
};

// The test form with a second result line above the first, stored after it: reading order is not
// stored order.
struct TTwoLines {
    // The sink is attached last, so nothing sent while the form is built and shown gets into the
    // recorded events.
    TTwoLines() : Shown(Description())
    {
        // Looked up by name, because the form class has no published field for this label.
        Label2 = dynamic_cast<Fw::TLabel*>(Shown.Form->FindComponent("Label2"));
        Shown.Form->Accessibility().AttachSink(&Sink);
    }

    static nlohmann::json Description()
    {
        nlohmann::json description = GoodDescription();
        // A full copy of Label1, changed only in name, height and text. At y 82 it stands above
        // Label1 at y 100, yet it is appended as the last child.
        nlohmann::json second = TestDescriptions::Child(description, "Label1");
        second["name"] = "Label2";
        second["properties"]["Position.Y"] = 82.0;
        second["properties"]["Text"] = "Label2";
        description["children"].push_back(second);
        return description;
    }

    Fw::TAccNodeId Node(const Fw::TComponent* component) const { return Shown.Form->Accessibility().NodeOf(component); }

    TShownForm Shown;
    Fw::TLabel* Label2 = nullptr;
    TRecordingSink Sink;
};

TEST(FormAnnouncements, AnIdleChangeOfALiveLineIsAnnouncedAtOnce)
{
    TTwoLines form;
    form.Shown.Form->Label1->SetText("first");
    const std::string label1 = std::to_string(form.Node(form.Shown.Form->Label1));
    // Outside a handler there is no busy pair, and the announcement follows the name change
    // directly.
    EXPECT_EQ(form.Sink.Events, (std::vector<std::string>{"name " + label1, "announce " + label1 + " first (polite)"}));
}

TEST(FormAnnouncements, AHandlersChangesAreAnnouncedTogetherInReadingOrderWhenItEnds)
{
    TTwoLines form;
    Fw::TForm& shown = *form.Shown.Form;
    // RunHandler brackets the changes as an event handler would: busy goes on before them and off
    // after them.
    shown.RunHandler([&] {
        form.Shown.Form->Label1->SetText("lower");
        form.Label2->SetText("upper");
        form.Shown.Form->Label1->SetText("lower again");
        shown.SetCaption("2560");
    });
    const std::string label1 = std::to_string(form.Node(form.Shown.Form->Label1));
    const std::string label2 = std::to_string(form.Node(form.Label2));
    // Name events come one for each change, in the order made. The announcement waits for the end
    // of busy, puts Label2 first because it is higher, and holds only the last text of each line,
    // so "lower" is never spoken. The caption change gives "name 0" but is not announced.
    EXPECT_EQ(form.Sink.Events, (std::vector<std::string>{
                                    "busy 0 on", "name " + label1, "name " + label2, "name " + label1, "name 0",
                                    "busy 0 off", "announce " + label2 + " upper. lower again (polite)"}));
}

TEST(FormAnnouncements, NothingIsKeptForAReaderThatCameLater)
{
    TTwoLines form;
    form.Shown.Form->Accessibility().AttachSink(nullptr);
    form.Shown.Form->RunHandler([&] { form.Shown.Form->Label1->SetText("unheard"); });
    form.Shown.Form->Accessibility().AttachSink(&form.Sink);
    // An empty handler would bring out anything still pending; only its own busy pair may appear.
    form.Shown.Form->RunHandler([] {});
    EXPECT_EQ(form.Sink.Events, (std::vector<std::string>{"busy 0 on", "busy 0 off"}));
}

TEST(ImageName, WhatThePaintHandlerDrewWhileAReaderListens)
{
    struct Case {
        const char* Name;
        // The words are read with the colour already multiplied by alpha. In 0x33333333 alpha is
        // 0x33, 51 of 255 or 20 %, and the colour parts equal it, which makes full white at that
        // opacity.
        std::uint32_t Fill;  // every word of the bitmap
        std::string Expected;
    };
    const Case cases[] = {
        {"never drawn into", 0x00000000, "Picture, 4 by 3 pixels: empty"},
        {"the run's fill word, as the screen shows it", 0x80FF0000, "Picture, 4 by 3 pixels: half-transparent red"},
        {"opaque", 0xFF0000FF, "Picture, 4 by 3 pixels: blue"},
        {"a colour with no name", 0xFF123456, "Picture, 4 by 3 pixels: #123456"},
        {"faint", 0x33333333, "Picture, 4 by 3 pixels: white at 20 % opacity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TShownForm shown(GoodDescription());
        auto& image = dynamic_cast<Fw::TImage&>(*shown.Form->FindComponent("Image1"));
        Fw::TBitmap bitmap(4, 3);
        Fw::TBitmapData data;
        ASSERT_TRUE(bitmap.Map(Fw::TMapAccess::maWrite, data));
        // Pitch is the length of a row in bytes, so dividing by 4 gives the step in words; a row
        // may be longer than its 4 pixels.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                static_cast<std::uint32_t*>(data.Data)[y * data.Pitch / 4 + x] = c.Fill;
        bitmap.Unmap(data);
        // Drawn from within the paint handler, because the image has a canvas only while it
        // paints. The bitmap is captured by reference and must live through both paints below.
        shown.Form->PaintAction = [&] { image.Canvas().DrawBitmap(bitmap, {0, 0, 4, 3}, {0, 0, 4, 3}, 1, false); };
        Fw::TFormAccessibility& tree = shown.Form->Accessibility();
        const Fw::TAccNodeId node = tree.NodeOf(&image);
        Fw::TAccNode described;
        // Nobody listens: the picture is not looked at.
        shown.Window->PaintNow();
        ASSERT_TRUE(tree.Describe(node, described));
        EXPECT_EQ(described.Name, "");
        TRecordingSink sink;
        tree.AttachSink(&sink);
        // A fresh paint is needed after attaching, since the first one left no description behind.
        shown.Window->PaintNow();
        ASSERT_TRUE(tree.Describe(node, described));
        EXPECT_EQ(described.Name, c.Expected);
        // One event even for the empty picture, whose name goes from nothing to "empty" in words.
        EXPECT_EQ(sink.Events, std::vector<std::string>{"name " + std::to_string(node)});
    }
}

} // namespace
