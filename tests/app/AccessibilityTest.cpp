// The main window as assistive technology sees it: the tree described on demand from the real
// form description, hit testing and focus, and the changes a run pushes to an attached sink.

#include "AppFixture.h"

#include <string>
#include <vector>

namespace {

using Fw::ACC_NO_NODE;
using Fw::ACC_ROOT;
using Fw::TAccEvent;
using Fw::TAccNode;
using Fw::TAccNodeId;
using Fw::TAccRole;
using Kind = TAccEvent::TKind;

// Each event with the window's states and the two result lines as they were when it came.
struct TRecorded {
    TAccEvent Event;
    Fw::TAccStates RootStates;
    std::string Label1;
};

class TRecordingSink : public Fw::IAccessibleSink {
public:
    explicit TRecordingSink(Fw::IAccessibleTree& tree) : FTree(tree) {}
    void Notify(const TAccEvent& event) override
    {
        TAccNode root, label1;
        (void)FTree.Describe(ACC_ROOT, root);
        (void)FTree.Describe(Label1Node, label1);
        Events.push_back({event, root.States, label1.Name});
    }
    std::vector<TRecorded> Events;
    TAccNodeId Label1Node = ACC_NO_NODE;

private:
    Fw::IAccessibleTree& FTree;
};

class TAccessibilityTest : public TMainWindowTest {
protected:
    void SetUp() override
    {
        TMainWindowTest::SetUp();
        Tree = Window->Events().AccessibleTree();
        ASSERT_NE(Tree, nullptr);
        Sink = std::make_unique<TRecordingSink>(*Tree);
        Sink->Label1Node = Node("Label1");
    }

    // The node whose automation id is `id`, found by walking the tree as a client would.
    [[nodiscard]] TAccNodeId Node(const std::string& id) const
    {
        for (TAccNodeId child : Tree->Children(ACC_ROOT)) {
            TAccNode node;
            if (Tree->Describe(child, node) && node.AutomationId == id)
                return child;
        }
        return ACC_NO_NODE;
    }

    [[nodiscard]] TAccNode Describe(TAccNodeId id) const
    {
        TAccNode node;
        EXPECT_TRUE(Tree->Describe(id, node)) << id;
        return node;
    }

    Fw::IAccessibleTree* Tree = nullptr;
    std::unique_ptr<TRecordingSink> Sink;
};

TEST_F(TAccessibilityTest, TheWindowAndItsControlsInReadingOrder)
{
    const TAccNode root = Describe(ACC_ROOT);
    EXPECT_EQ(root.Role, TAccRole::Frame);
    EXPECT_EQ(root.Name, "Form1");
    EXPECT_EQ(root.AutomationId, "Form1");
    EXPECT_EQ(root.Bounds.Width(), 649);
    EXPECT_EQ(root.Bounds.Height(), 589);
    EXPECT_EQ(root.States, Fw::asEnabled | Fw::asVisible);
    EXPECT_EQ(root.Parent, ACC_NO_NODE);

    struct Case {
        const char* id;
        TAccRole role;
        const char* name;
        Fw::TRectF bounds;
        Fw::TAccStates states;
        Fw::TAccLiveSetting live;
        std::vector<std::string> actions;
    };
    constexpr Fw::TAccStates SHOWN = Fw::asEnabled | Fw::asVisible;
    const Case expected[] = {
        {"Image1", TAccRole::Image, "", {0, 0, 640, 480}, SHOWN, Fw::TAccLiveSetting::Off, {}},
        {"btnStart", TAccRole::PushButton, "btnStart", {16, 496, 96, 545},
         SHOWN | Fw::asFocusable | Fw::asFocused, Fw::TAccLiveSetting::Off, {"click"}},
        {"Label1", TAccRole::Label, "Label1", {144, 504, 481, 519}, SHOWN, Fw::TAccLiveSetting::Polite, {}},
        {"Label2", TAccRole::Label, "Label2", {144, 528, 473, 543}, SHOWN, Fw::TAccLiveSetting::Polite, {}},
    };
    const std::vector<TAccNodeId> children = Tree->Children(ACC_ROOT);
    ASSERT_EQ(children.size(), std::size(expected));
    for (std::size_t i = 0; i < children.size(); ++i) {
        const Case& c = expected[i];
        SCOPED_TRACE(c.id);
        const TAccNode node = Describe(children[i]);
        EXPECT_EQ(node.AutomationId, c.id);
        EXPECT_EQ(node.Role, c.role);
        EXPECT_EQ(node.Name, c.name);
        EXPECT_EQ(node.Bounds.Left, c.bounds.Left);
        EXPECT_EQ(node.Bounds.Top, c.bounds.Top);
        EXPECT_EQ(node.Bounds.Right, c.bounds.Right);
        EXPECT_EQ(node.Bounds.Bottom, c.bounds.Bottom);
        EXPECT_EQ(node.States, c.states);
        EXPECT_EQ(node.Live, c.live);
        EXPECT_EQ(node.Actions, c.actions);
        EXPECT_EQ(node.Parent, ACC_ROOT);
        EXPECT_TRUE(Tree->Children(children[i]).empty());
    }
    // The style book is no control, and ids outside the window are nobody's.
    for (TAccNodeId id : {ACC_NO_NODE, 1000}) {
        TAccNode node;
        EXPECT_FALSE(Tree->Describe(id, node)) << id;
    }
}

TEST_F(TAccessibilityTest, DescriptionsAreMadeWhenAskedAndShowTheStateOfThatMoment)
{
    Form->Label1->SetText("09:05:03 007  09:05:04 219");
    Form->SetCaption("2560");
    Form->SetFocused(nullptr);
    EXPECT_EQ(Describe(Node("Label1")).Name, "09:05:03 007  09:05:04 219");
    EXPECT_EQ(Describe(ACC_ROOT).Name, "2560");
    EXPECT_EQ(Describe(Node("btnStart")).States & Fw::asFocused, 0);
    EXPECT_EQ(Tree->FocusedNode(), ACC_NO_NODE);
}

TEST_F(TAccessibilityTest, HitTestingAndFocus)
{
    struct Case {
        Fw::TPointF point;
        const char* id;  // "" for the window itself, nullptr for none
    };
    const Case cases[] = {
        {{BUTTON_X, BUTTON_Y}, "btnStart"}, {{16, 496}, "btnStart"}, {{200, 510}, "Label1"},
        {{200, 535}, "Label2"},             {{320, 240}, "Image1"},  {{120, 570}, ""},
        {{645, 10}, ""},                    {{700, 10}, nullptr},    {{-1, 10}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.point.X) + ", " + std::to_string(c.point.Y));
        const TAccNodeId hit = Tree->NodeAt(c.point);
        if (c.id == nullptr)
            EXPECT_EQ(hit, ACC_NO_NODE);
        else
            EXPECT_EQ(hit, *c.id == '\0' ? ACC_ROOT : Node(c.id));
    }

    Tree->AttachSink(Sink.get());
    EXPECT_EQ(Tree->FocusedNode(), Node("btnStart"));
    EXPECT_FALSE(Tree->RequestFocus(Node("Label1")));
    EXPECT_FALSE(Tree->RequestFocus(ACC_ROOT));
    Form->SetFocused(nullptr);
    EXPECT_TRUE(Tree->RequestFocus(Node("btnStart")));
    EXPECT_EQ(Tree->FocusedNode(), Node("btnStart"));
    ASSERT_EQ(Sink->Events.size(), 2u);
    EXPECT_EQ(Sink->Events[0].Event.Kind, Kind::FocusChanged);
    EXPECT_EQ(Sink->Events[0].Event.Node, ACC_NO_NODE);
    EXPECT_EQ(Sink->Events[1].Event.Kind, Kind::FocusChanged);
    EXPECT_EQ(Sink->Events[1].Event.Node, Node("btnStart"));
}

// A click on what cannot take the focus (the picture, a result line, the window's background)
// leaves it on the button, and the keyboard still runs the program.
TEST_F(TAccessibilityTest, AClickOnWhatCannotTakeTheFocusLeavesItOnTheButton)
{
    const struct {
        const char* Name;
        Fw::TPointF Point;
    } cases[] = {{"picture", {320, 240}}, {"result line", {200, 510}}, {"background", {120, 570}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Window->Click(c.Point.X, c.Point.Y);
        EXPECT_EQ(Form->Focused(), Form->btnStart);
        EXPECT_EQ(Tree->FocusedNode(), Node("btnStart"));
        Window->Caption.clear();
        Window->Key(Fw::TKey::Return);
        EXPECT_EQ(Window->Caption, "2560") << "Return did not run";
    }
}

TEST_F(TAccessibilityTest, ARequestedClickIsQueuedAndItsRunPushesBusyAndBothLines)
{
    Tree->AttachSink(Sink.get());
    const TAccNodeId button = Node("btnStart");
    EXPECT_FALSE(Tree->RequestAction(button, 1));
    EXPECT_FALSE(Tree->RequestAction(Node("Label1"), 0));
    EXPECT_FALSE(Tree->RequestAction(ACC_NO_NODE, 0));
    // Answered at once; twice before it runs is one run.
    EXPECT_TRUE(Tree->RequestAction(button, 0));
    EXPECT_TRUE(Tree->RequestAction(button, 0));
    EXPECT_TRUE(Sink->Events.empty());
    EXPECT_EQ(Form->Label1->Text(), "Label1");

    Tree->RunRequestedActions();
    std::vector<TRecorded> events;
    for (const TRecorded& r : Sink->Events)
        if (!(r.Event.Kind == Kind::NameChanged && r.Event.Node == ACC_ROOT))  // the caption, whenever it is set
            events.push_back(r);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].Event.Kind, Kind::BusyChanged);
    EXPECT_TRUE(events[0].Event.On);
    EXPECT_NE(events[0].RootStates & Fw::asBusy, 0);
    EXPECT_EQ(events[0].Label1, "Label1");

    EXPECT_EQ(events[1].Event.Kind, Kind::NameChanged);
    EXPECT_EQ(events[1].Event.Node, Node("Label1"));
    EXPECT_EQ(events[1].Event.OldName, "Label1");
    EXPECT_EQ(events[1].Label1, Form->Label1->Text());
    EXPECT_NE(events[1].RootStates & Fw::asBusy, 0);

    EXPECT_EQ(events[2].Event.Kind, Kind::NameChanged);
    EXPECT_EQ(events[2].Event.Node, Node("Label2"));
    EXPECT_EQ(events[2].Event.OldName, "Label2");

    EXPECT_EQ(events[3].Event.Kind, Kind::BusyChanged);
    EXPECT_FALSE(events[3].Event.On);
    EXPECT_EQ(events[3].RootStates & Fw::asBusy, 0);
    EXPECT_EQ(Describe(ACC_ROOT).States & Fw::asBusy, 0);

    // Once the run is over, both lines are announced as one message, politely.
    EXPECT_EQ(events[4].Event.Kind, Kind::Announcement);
    EXPECT_EQ(events[4].Event.Text, Form->Label1->Text() + ". " + Form->Label2->Text());
    EXPECT_EQ(events[4].Event.Live, Fw::TAccLiveSetting::Polite);

    // Detached, the next run tells nobody.
    Tree->AttachSink(nullptr);
    const std::size_t before = Sink->Events.size();
    Window->Click(BUTTON_X, BUTTON_Y);
    EXPECT_EQ(Sink->Events.size(), before);
}

// A screen reader's action is a click by other means: refused while a run holds the window or a
// box stands over it, and a request answered before the window stopped taking input does not run.
TEST_F(TAccessibilityTest, ActionsAreRefusedWhileTheWindowTakesNoInput)
{
    const TAccNodeId button = Node("btnStart");
    struct TAskingSink : Fw::IAccessibleSink {
        Fw::IAccessibleTree* Tree = nullptr;
        TAccNodeId Button = ACC_NO_NODE;
        std::vector<bool> AnsweredWhileBusy;
        void Notify(const TAccEvent& event) override
        {
            if (event.Kind == Kind::BusyChanged && event.On)
                AnsweredWhileBusy.push_back(Tree->RequestAction(Button, 0));
        }
    } asking;
    asking.Tree = Tree;
    asking.Button = button;
    Tree->AttachSink(&asking);
    Window->Click(BUTTON_X, BUTTON_Y);
    EXPECT_EQ(asking.AnsweredWhileBusy, std::vector<bool>{false});
    Tree->RunRequestedActions();
    EXPECT_EQ(asking.AnsweredWhileBusy.size(), 1u) << "a request refused during the run ran afterwards";

    Form->SetInputBlocked(true);
    EXPECT_FALSE(Tree->RequestAction(button, 0));
    Form->SetInputBlocked(false);
    ASSERT_TRUE(Tree->RequestAction(button, 0));
    Form->SetInputBlocked(true);
    Tree->RunRequestedActions();
    EXPECT_EQ(asking.AnsweredWhileBusy.size(), 1u) << "a request ran under a box";
    Form->SetInputBlocked(false);
    Tree->RunRequestedActions();
    EXPECT_EQ(asking.AnsweredWhileBusy.size(), 1u) << "a dropped request ran once the box was gone";
    Tree->AttachSink(nullptr);
}

// Under a box the window takes no input, but the mouse leaving it still reaches it: the button
// under the pointer is not left drawn hot once the box has gone.
TEST_F(TAccessibilityTest, UnderABoxOnlyThePointerLeavingReachesTheWindow)
{
    using MouseKind = Fw::TMouseEvent::TKind;
    Window->MouseMove(BUTTON_X, BUTTON_Y);
    ASSERT_EQ(Form->Hovered(), Form->btnStart);
    Form->SetInputBlocked(true);
    Window->Events().MouseEvent({MouseKind::Move, Fw::TMouseButton::Left, 320, 240, 0});
    EXPECT_EQ(Form->Hovered(), Form->btnStart) << "a move under the box reached the window";
    Window->Events().MouseEvent({MouseKind::Leave, Fw::TMouseButton::Left, -1, -1, 0});
    Form->SetInputBlocked(false);
    EXPECT_EQ(Form->Hovered(), nullptr);
}

TEST_F(TAccessibilityTest, AClickByTheMouseIsBusyToo)
{
    Tree->AttachSink(Sink.get());
    Window->Click(BUTTON_X, BUTTON_Y);
    ASSERT_FALSE(Sink->Events.empty());
    EXPECT_EQ(Sink->Events.front().Event.Kind, Kind::BusyChanged);
    EXPECT_TRUE(Sink->Events.front().Event.On);
    ASSERT_GE(Sink->Events.size(), 2u);
    const TAccEvent& ended = Sink->Events[Sink->Events.size() - 2].Event;
    EXPECT_EQ(ended.Kind, Kind::BusyChanged);
    EXPECT_FALSE(ended.On);
    EXPECT_EQ(Sink->Events.back().Event.Kind, Kind::Announcement);
}

} // namespace
