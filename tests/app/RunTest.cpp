#include "AppFixture.h"
#include "CountingSetPixel.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using Fw::EncodeTime;

// What the run had done when it read the clock.
struct TClockRead {
    std::string Label1;
    std::string Label2;
    std::uint64_t BitmapChanges;
    std::string Caption;  // the window's
    std::uint64_t SetPixelCalls;
};

class TRunTest : public TMainWindowTest {
protected:
    // Replaces the clock with one that returns `times` in turn and notes the window's state at
    // each read.
    void UseFakeClock(std::vector<Fw::TDateTime> times)
    {
        Fw::SetClock([this, times = std::move(times)] {
            Reads.push_back({Form->Label1->Text(), Form->Label2->Text(), Form->FBmp->ChangeCount(), Window->Caption,
                             SetPixelCalls});
            return times.at((Reads.size() - 1) % times.size());
        });
    }

    [[nodiscard]] bool EveryPixelIs(std::uint32_t word) const
    {
        const std::uint32_t* pixels = Form->FBmp->Pixels();
        const int wordsPerRow = Form->FBmp->Pitch() / 4;
        for (int y = 0; y < Form->FBmp->Height(); ++y)
            for (int x = 0; x < Form->FBmp->Width(); ++x)
                if (pixels[y * wordsPerRow + x] != word)
                    return false;
        return true;
    }

    std::vector<TClockRead> Reads;
};

TEST_F(TRunTest, LabelsShowStartAndEndOfEachFillInReadOrder)
{
    UseFakeClock({EncodeTime(9, 5, 3, 7), EncodeTime(9, 5, 4, 219), EncodeTime(23, 59, 59, 950),
                  EncodeTime(0, 0, 1, 20)});
    EXPECT_EQ(Form->Label1->Text(), "Label1");
    EXPECT_EQ(Form->Label2->Text(), "Label2");

    Window->Click(BUTTON_X, BUTTON_Y);

    EXPECT_EQ(Form->Label1->Text(), "09:05:03 007  09:05:04 219");
    EXPECT_EQ(Form->Label2->Text(), "23:59:59 950  00:00:01 020");
    ASSERT_EQ(Reads.size(), 4u);
    // c1, before any map; the first end time after 100 passes with a map each, before Label1.
    EXPECT_EQ(Reads[0].BitmapChanges, 0u);
    EXPECT_EQ(Reads[0].Label1, "Label1");
    EXPECT_EQ(Reads[1].BitmapChanges, 100u);
    EXPECT_EQ(Reads[1].Label1, "Label1");
    // c2 only once Label1 has its line; the SetPixel fill maps once for all its passes.
    EXPECT_EQ(Reads[2].Label1, "09:05:03 007  09:05:04 219");
    EXPECT_EQ(Reads[2].BitmapChanges, 100u);
    EXPECT_EQ(Reads[3].BitmapChanges, 101u);
    EXPECT_EQ(Reads[3].Label2, "Label2");
    EXPECT_FALSE(Form->FBmp->IsMapped());
    // The SetPixel fill makes all its calls, one per pixel of each of its 100 passes, inside the
    // second interval, and the direct fill none in the first.
    constexpr std::uint64_t PIXELS = static_cast<std::uint64_t>(frmMain::BMP_WIDTH) * frmMain::BMP_HEIGHT;
    EXPECT_EQ(Reads[1].SetPixelCalls - Reads[0].SetPixelCalls, 0u);
    EXPECT_EQ(Reads[3].SetPixelCalls - Reads[2].SetPixelCalls, 100 * PIXELS);
    EXPECT_EQ(SetPixelCalls - Reads[3].SetPixelCalls, 0u);
    // The caption is set once both intervals are over: the title's round trip is in neither.
    for (const TClockRead& read : Reads)
        EXPECT_EQ(read.Caption, "Form1");
    EXPECT_EQ(Window->Caption, "2560");
}

TEST_F(TRunTest, EveryPixelHoldsTheFillWordAfterOneRunAndAfterTwo)
{
    FillBitmap([](int x, int y) { return static_cast<std::uint32_t>(x * 7919 + y * 104729); });
    Form->btnStartClick(Form->btnStart);
    EXPECT_TRUE(EveryPixelIs(frmMain::FILL_COLOR));
    Form->btnStartClick(Form->btnStart);
    EXPECT_TRUE(EveryPixelIs(frmMain::FILL_COLOR));
}

TEST_F(TRunTest, EachFillAloneFillsEveryPixel)
{
    Fw::TBitmapData data;
    FillBitmap([](int, int) { return 0u; });
    frmMain::FillByDirectWrites(*Form->FBmp, data);
    EXPECT_TRUE(EveryPixelIs(frmMain::FILL_COLOR));
    FillBitmap([](int, int) { return 0u; });
    frmMain::FillBySetPixel(*Form->FBmp, data);
    EXPECT_TRUE(EveryPixelIs(frmMain::FILL_COLOR));
}

TEST_F(TRunTest, CaptionShowsTheRowPitchAndTheImageIsRepainted)
{
    EXPECT_EQ(Window->Caption, "Form1");
    Window->PaintNow();
    const int before = Window->Invalidations;
    Window->Click(BUTTON_X, BUTTON_Y);
    EXPECT_EQ(Form->Caption(), "2560");
    EXPECT_EQ(Window->Caption, "2560");
    EXPECT_GT(Window->Invalidations, before);
    EXPECT_TRUE(Window->NeedsPaint);
}

// Which input activates a button and which does not, the button's own tests cover; here, that the
// window's button is where they reach it: it has the focus when the window first shows, and a
// click, Return and Space each make one run.
TEST_F(TRunTest, TheFocusedButtonRunsOnAClickAndOnReturnAndSpace)
{
    EXPECT_EQ(Form->Focused(), Form->btnStart);
    struct Case {
        const char* Name;
        std::function<void(Fw::THeadlessWindow&)> Input;
    };
    const std::vector<Case> cases = {
        {"click", [](auto& w) { w.Click(BUTTON_X, BUTTON_Y); }},
        {"Return", [](auto& w) { w.Key(Fw::TKey::Return); }},
        {"Space", [](auto& w) { w.Key(Fw::TKey::Space); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Reads.clear();
        UseFakeClock({EncodeTime(1, 2, 3, 4)});
        c.Input(*Window);
        EXPECT_EQ(Reads.size(), 4u) << "one run reads the clock four times";
    }
}

TEST_F(TRunTest, InputQueuedDuringARunIsDiscardedWhenItEnds)
{
    const int before = Window->InputDiscards;
    Window->Key(Fw::TKey::Return);
    EXPECT_EQ(Window->InputDiscards, before + 1);
}

TEST_F(TRunTest, AFailedMapIsReportedAndNothingIsWritten)
{
    Form->FBmp = std::make_unique<Fw::TBitmap>(0, 0);
    Window->Click(BUTTON_X, BUTTON_Y);
    ASSERT_EQ(Backend->Messages.size(), 1u);
    EXPECT_NE(Backend->Messages[0].Text.find("Cannot map"), std::string::npos) << Backend->Messages[0].Text;
    EXPECT_EQ(Form->Label1->Text(), "Label1");
    EXPECT_EQ(Form->Label2->Text(), "Label2");
    EXPECT_EQ(Form->Caption(), "Form1");
}

TEST_F(TRunTest, AFailureInTheSetPixelFillKeepsTheFirstLineAndLeavesTheBitmapUsable)
{
    // Someone else holds a mapping once the direct fill is over, so the SetPixel fill
    // cannot map.
    Fw::TBitmapData intruder;
    Form->FBmp->OnChange = [&](Fw::TBitmap& bmp) {
        if (bmp.ChangeCount() == 100) {
            ASSERT_TRUE(bmp.Map(Fw::TMapAccess::maRead, intruder));
        }
    };
    UseFakeClock({EncodeTime(10, 0, 0, 0)});
    Window->Click(BUTTON_X, BUTTON_Y);

    ASSERT_EQ(Backend->Messages.size(), 1u);
    EXPECT_EQ(Form->Label1->Text(), "10:00:00 000  10:00:00 000");
    EXPECT_EQ(Form->Label2->Text(), "Label2");
    Form->FBmp->Unmap(intruder);
    Form->FBmp->OnChange = nullptr;

    // The window carries on: the next run works.
    Window->Click(BUTTON_X, BUTTON_Y);
    EXPECT_EQ(Backend->Messages.size(), 1u);
    EXPECT_EQ(Form->Label2->Text(), "10:00:00 000  10:00:00 000");
    EXPECT_TRUE(EveryPixelIs(frmMain::FILL_COLOR));
}

} // namespace
