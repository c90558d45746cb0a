// The window's MSAA object and UI Automation elements called directly, over the main form built
// from its real description on the headless backend and a real window for the screen geometry:
// what Wine cannot carry across processes (UI Automation's rectangles, hit testing, focus, the
// Invoke pattern, events) is checked here, and what a client on another thread is answered while
// a run holds the UI thread.

#include "app/AppFixture.h"
#include "backends/win32/WinAccessibility.h"

#include <windows.h>
#include <ole2.h>
#include <oleacc.h>
#include <uiautomationclient.h>
#include <uiautomationcore.h>
// After the system's headers, which they use.
#include "backends/win32/AccWindow.h"
#include "backends/win32/UiaDefinitions.h"
#include "ScreenReaderClient.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Fw::ACC_ROOT;
using Fw::TAccEvent;
using ScreenReaderClient::Child;
using ScreenReaderClient::Narrow;
using ScreenReaderClient::PumpUntil;
using Fw::TAccNodeId;
using Fw::TAKES_NO_INPUT;
using Fw::UIA_ELEMENT_NOT_AVAILABLE;
using Kind = TAccEvent::TKind;

constexpr unsigned RUN_ACTIONS = Fw::TWinAccessibility::RUN_ACTIONS_MESSAGE;
constexpr int WINDOW_TYPE = 50032, BUTTON_TYPE = 50000, TEXT_TYPE = 50020, IMAGE_TYPE = 50006;
constexpr LONG BUTTON_CHILD = 2, LABEL1_CHILD = 3;

// The form's tree, noting every call that does not come on the thread that made it, and handing
// each change, once the window's accessibility has had it, to a test's hook.
class TThreadCheckedTree : public Fw::IAccessibleTree, public Fw::IAccessibleSink {
public:
    explicit TThreadCheckedTree(Fw::IAccessibleTree& tree) : FTree(tree) {}
    bool Describe(TAccNodeId id, Fw::TAccNode& node) const override { return Check(), FTree.Describe(id, node); }
    std::vector<TAccNodeId> Children(TAccNodeId id) const override { return Check(), FTree.Children(id); }
    TAccNodeId NodeAt(Fw::TPointF point) const override { return Check(), FTree.NodeAt(point); }
    bool MeasureText(TAccNodeId id, Fw::TTextMetrics& metrics) const override
    {
        return Check(), FTree.MeasureText(id, metrics);
    }
    TAccNodeId FocusedNode() const override { return Check(), FTree.FocusedNode(); }
    bool RequestFocus(TAccNodeId id) override { return Check(), FTree.RequestFocus(id); }
    bool RequestAction(TAccNodeId id, int index) override { return Check(), FTree.RequestAction(id, index); }
    void RunRequestedActions() override { FTree.RunRequestedActions(); }
    void AttachSink(Fw::IAccessibleSink* sink) override
    {
        FSink = sink;
        FTree.AttachSink(sink != nullptr ? this : nullptr);
    }
    void Notify(const TAccEvent& event) override
    {
        FSink->Notify(event);
        if (OnEvent)
            OnEvent(event);
    }

    mutable std::atomic<int> OffThreadCalls{0};
    std::function<void(const TAccEvent&)> OnEvent;

private:
    void Check() const
    {
        if (GetCurrentThreadId() != FThread)
            ++OffThreadCalls;
    }
    Fw::IAccessibleTree& FTree;
    Fw::IAccessibleSink* FSink = nullptr;
    DWORD FThread = GetCurrentThreadId();
};

// Runs `client` on a thread of its own while this thread handles no message at all, as while a run
// holds the UI thread; true if it was answered within 20 seconds. One that waits for this thread
// is let finish afterwards, so that the test can go on.
bool AnsweredWhileHeld(const std::function<void()>& client)
{
    std::atomic<bool> done{false};
    std::thread thread([&] {
        client();
        done = true;
    });
    const ULONGLONG deadline = GetTickCount64() + 20000;
    while (!done && GetTickCount64() < deadline)
        Sleep(10);
    const bool answered = done;
    PumpUntil([&] { return done.load(); }, 30);
    thread.join();
    return answered;
}

// A recorded UI Automation event: the element's automation id, and the property with its old
// and new value, the event, or the notification's kind, processing, text and activity.
struct TRaised {
    std::string Id;
    int Property = 0;
    std::string Old, New;
    int Event = 0;
    int Kind = -1, Processing = -1;
    std::string Text, Activity;
};

// A UI Automation property as text: "" where the element has none, "<error>" where it failed.
std::string TextOf(IRawElementProviderSimple* element, PROPERTYID property)
{
    VARIANT v;
    VariantInit(&v);
    if (element->GetPropertyValue(property, &v) != S_OK)
        return "<error>";
    std::string result = v.vt == VT_BSTR ? Narrow(v.bstrVal) : v.vt == VT_EMPTY ? "" : "<not text>";
    VariantClear(&v);
    return result;
}

LONG NumberOf(IRawElementProviderSimple* element, PROPERTYID property)
{
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(element->GetPropertyValue(property, &v), S_OK);
    return v.vt == VT_I4 ? v.lVal : v.vt == VT_BOOL ? (v.boolVal != VARIANT_FALSE) : -1;
}

// An MSAA state; -1 where it failed.
LONG StateOf(IAccessible* object, LONG child)
{
    VARIANT state;
    VariantInit(&state);
    return object->get_accState(Child(child), &state) == S_OK && state.vt == VT_I4 ? state.lVal : -1;
}

std::string NameOf(IAccessible* object, LONG child)
{
    BSTR name = nullptr;
    if (object->get_accName(Child(child), &name) != S_OK)
        return "<error>";
    std::string result = Narrow(name);
    SysFreeString(name);
    return result;
}

// Releases a COM pointer at the end of a scope.
template <class T>
struct TRef {
    T* P = nullptr;
    TRef() = default;
    explicit TRef(T* p) : P(p) {}
    TRef(const TRef&) = delete;
    TRef& operator=(const TRef&) = delete;
    ~TRef()
    {
        if (P != nullptr)
            P->Release();
    }
    T* operator->() const { return P; }
    T** operator&() { return &P; }
};

class TWinAccessibilityTest : public TMainWindowTest {
protected:
    void SetUp() override
    {
        TMainWindowTest::SetUp();
        ASSERT_NE(Window->Events().AccessibleTree(), nullptr);
        Tree = std::make_unique<TThreadCheckedTree>(*Window->Events().AccessibleTree());
        Wnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 100, 80, 649, 589, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(Wnd, nullptr);
        Accessibility = std::make_unique<Fw::TWinAccessibility>(Wnd, *Tree, Scale);
        Root.P = Accessibility->WindowElement();
        ASSERT_NE(Root.P, nullptr);
        Client.P = Accessibility->ClientObject();
        ASSERT_NE(Client.P, nullptr);
    }
    void TearDown() override
    {
        Tree->OnEvent = nullptr;
        Root.P = Root.P != nullptr ? (Root.P->Release(), nullptr) : nullptr;
        Client.P = Client.P != nullptr ? (Client.P->Release(), nullptr) : nullptr;
        Accessibility.reset();
        DestroyWindow(Wnd);
        EXPECT_EQ(Tree->OffThreadCalls, 0);
        TMainWindowTest::TearDown();
    }

    // Records the UI Automation events from now on; `listening` says whether a client listens.
    void RecordUiaEvents(const bool& listening = Always)
    {
        Accessibility->SendUiaEventsTo(
            {[&listening] { return listening; },
             [this](IRawElementProviderSimple* e, int property, const std::string& before, const std::string& after) {
                 TRaised& r = Raised.emplace_back();
                 r.Id = TextOf(e, UIA_AutomationIdPropertyId);
                 r.Property = property;
                 r.Old = before;
                 r.New = after;
             },
             [this](IRawElementProviderSimple* e, int event) {
                 TRaised& r = Raised.emplace_back();
                 r.Id = TextOf(e, UIA_AutomationIdPropertyId);
                 r.Event = event;
             },
             [this](IRawElementProviderSimple* e, int kind, int processing, const std::string& text,
                    const std::string& activity) {
                 TRaised& r = Raised.emplace_back();
                 r.Id = TextOf(e, UIA_AutomationIdPropertyId);
                 r.Kind = kind;
                 r.Processing = processing;
                 r.Text = text;
                 r.Activity = activity;
             }});
    }
    // Drops the run requests posted to the window so far; true if there was one.
    bool TakeRunRequest() const
    {
        MSG msg;
        bool posted = false;
        while (PeekMessageW(&msg, Wnd, RUN_ACTIONS, RUN_ACTIONS, PM_REMOVE))
            posted = true;
        return posted;
    }

    // `element` as a fragment (a new reference).
    static IRawElementProviderFragment* Fragment(IUnknown* element)
    {
        IRawElementProviderFragment* fragment = nullptr;
        EXPECT_EQ(element->QueryInterface(__uuidof(IRawElementProviderFragment), reinterpret_cast<void**>(&fragment)), S_OK);
        return fragment;
    }
    static IRawElementProviderSimple* Simple(IUnknown* element)
    {
        IRawElementProviderSimple* simple = nullptr;
        EXPECT_EQ(element->QueryInterface(__uuidof(IRawElementProviderSimple), reinterpret_cast<void**>(&simple)), S_OK);
        return simple;
    }
    // The automation id of `fragment`, "" for none.
    static std::string IdOf(IRawElementProviderFragment* fragment)
    {
        if (fragment == nullptr)
            return "";
        TRef<IRawElementProviderSimple> simple(Simple(fragment));
        return TextOf(simple.P, UIA_AutomationIdPropertyId);
    }
    static std::string Next(IRawElementProviderFragment* from, NavigateDirection direction)
    {
        TRef<IRawElementProviderFragment> next;
        EXPECT_EQ(from->Navigate(direction, &next), S_OK);
        return IdOf(next.P);
    }
    // The children of the window, first to last, as a client walks them.
    std::vector<IRawElementProviderFragment*> Children() const
    {
        std::vector<IRawElementProviderFragment*> children;
        TRef<IRawElementProviderFragment> root(Fragment(Root.P));
        IRawElementProviderFragment* child = nullptr;
        EXPECT_EQ(root->Navigate(NavigateDirection_FirstChild, &child), S_OK);
        while (child != nullptr && children.size() < 10) {
            children.push_back(child);
            IRawElementProviderFragment* next = nullptr;
            EXPECT_EQ(child->Navigate(NavigateDirection_NextSibling, &next), S_OK);
            child = next;
        }
        return children;
    }
    static void Release(std::vector<IRawElementProviderFragment*>& elements)
    {
        for (auto* e : elements)
            e->Release();
        elements.clear();
    }
    // The button's Invoke pattern (a new reference).
    IUiaInvokeProvider* ButtonInvoke() const
    {
        auto children = Children();
        TRef<IRawElementProviderSimple> button(Simple(children[1]));
        IUiaInvokeProvider* invoke = nullptr;
        EXPECT_EQ(button->GetPatternProvider(UIA_InvokePatternId, reinterpret_cast<IUnknown**>(&invoke)), S_OK);
        Release(children);
        return invoke;
    }

    static constexpr bool Always = true;
    std::unique_ptr<TThreadCheckedTree> Tree;
    HWND Wnd = nullptr;
    float Scale = 1;
    std::unique_ptr<Fw::TWinAccessibility> Accessibility;
    TRef<IRawElementProviderSimple> Root;
    TRef<IAccessible> Client;
    std::vector<TRaised> Raised;
};

TEST_F(TWinAccessibilityTest, ElementsAnswerFromTheTreeAsItIsAtTheCall)
{
    EXPECT_EQ(NumberOf(Root.P, UIA_ControlTypePropertyId), WINDOW_TYPE);
    EXPECT_EQ(TextOf(Root.P, UIA_NamePropertyId), "Form1");
    EXPECT_EQ(TextOf(Root.P, UIA_AutomationIdPropertyId), "Form1");
    EXPECT_EQ(TextOf(Root.P, UIA_ItemStatusPropertyId), "");

    struct Case {
        const char* id;
        LONG type;
        const char* name;
        LONG live, focusable, focused, invokable;
    };
    const Case expected[] = {
        {"Image1", IMAGE_TYPE, "", 0, 0, 0, 0},
        {"btnStart", BUTTON_TYPE, "btnStart", 0, 1, 1, 1},
        {"Label1", TEXT_TYPE, "Label1", 1, 0, 0, 0},
        {"Label2", TEXT_TYPE, "Label2", 1, 0, 0, 0},
    };
    auto children = Children();
    ASSERT_EQ(children.size(), std::size(expected));
    std::vector<std::vector<LONG>> runtimeIds;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const Case& c = expected[i];
        SCOPED_TRACE(c.id);
        TRef<IRawElementProviderSimple> e(Simple(children[i]));
        EXPECT_EQ(TextOf(e.P, UIA_AutomationIdPropertyId), c.id);
        EXPECT_EQ(NumberOf(e.P, UIA_ControlTypePropertyId), c.type);
        EXPECT_EQ(TextOf(e.P, UIA_NamePropertyId), c.name);
        EXPECT_EQ(NumberOf(e.P, UIA_LiveSettingPropertyId), c.live);
        EXPECT_EQ(NumberOf(e.P, UIA_IsEnabledPropertyId), 1);
        EXPECT_EQ(NumberOf(e.P, UIA_IsKeyboardFocusablePropertyId), c.focusable);
        EXPECT_EQ(NumberOf(e.P, UIA_HasKeyboardFocusPropertyId), c.focused);
        EXPECT_EQ(NumberOf(e.P, UIA_IsInvokePatternAvailablePropertyId), c.invokable);
        TRef<IUnknown> invoke;
        EXPECT_EQ(e->GetPatternProvider(UIA_InvokePatternId, &invoke), S_OK);
        EXPECT_EQ(invoke.P != nullptr, c.invokable == 1);
        // Only the window is a fragment root, and only its element takes the window's host.
        TRef<IUnknown> root;
        EXPECT_EQ(children[i]->QueryInterface(__uuidof(IRawElementProviderFragmentRoot), reinterpret_cast<void**>(&root)),
                  E_NOINTERFACE);
        TRef<IRawElementProviderSimple> host;
        EXPECT_EQ(e->get_HostRawElementProvider(&host), S_OK);
        EXPECT_EQ(host.P, nullptr);

        EXPECT_EQ(Next(children[i], NavigateDirection_Parent), "Form1");
        EXPECT_EQ(Next(children[i], NavigateDirection_PreviousSibling), i == 0 ? "" : expected[i - 1].id);
        EXPECT_EQ(Next(children[i], NavigateDirection_FirstChild), "");
        TRef<IRawElementProviderFragmentRoot> fragmentRoot;
        EXPECT_EQ(children[i]->get_FragmentRoot(&fragmentRoot), S_OK);
        ASSERT_NE(fragmentRoot.P, nullptr);
        TRef<IRawElementProviderSimple> rootElement(Simple(fragmentRoot.P));
        EXPECT_EQ(TextOf(rootElement.P, UIA_AutomationIdPropertyId), "Form1");

        SAFEARRAY* id = nullptr;
        ASSERT_EQ(children[i]->GetRuntimeId(&id), S_OK);
        ASSERT_NE(id, nullptr);
        std::vector<LONG> parts(2);
        for (LONG at = 0; at < 2; ++at)
            SafeArrayGetElement(id, &at, &parts[static_cast<std::size_t>(at)]);
        SafeArrayDestroy(id);
        EXPECT_EQ(parts[0], 3);  // appended to the window's id
        runtimeIds.push_back(parts);
    }
    EXPECT_NE(runtimeIds[1], runtimeIds[2]);
    TRef<IRawElementProviderFragment> root(Fragment(Root.P));
    EXPECT_EQ(Next(root.P, NavigateDirection_LastChild), "Label2");
    EXPECT_EQ(Next(root.P, NavigateDirection_Parent), "");

    // Nothing is kept: the next call sees the change.
    Form->Label1->SetText("09:05:03 007  09:05:04 219");
    Form->SetFocused(nullptr);
    TRef<IRawElementProviderSimple> label1(Simple(children[2]));
    TRef<IRawElementProviderSimple> button(Simple(children[1]));
    EXPECT_EQ(TextOf(label1.P, UIA_NamePropertyId), "09:05:03 007  09:05:04 219");
    EXPECT_EQ(NumberOf(button.P, UIA_HasKeyboardFocusPropertyId), 0);
    Release(children);
}

TEST_F(TWinAccessibilityTest, RectanglesHitTestingAndFocusInScreenPixelsAtEachScale)
{
    TRef<IRawElementProviderFragmentRoot> root;
    ASSERT_EQ(Root->QueryInterface(__uuidof(IRawElementProviderFragmentRoot), reinterpret_cast<void**>(&root)), S_OK);
    POINT origin{0, 0};
    ClientToScreen(Wnd, &origin);
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        Scale = scale;
        auto children = Children();
        ASSERT_EQ(children.size(), 4u);
        UiaRect rect{};
        ASSERT_EQ(children[1]->get_BoundingRectangle(&rect), S_OK);
        EXPECT_EQ(rect.left, origin.x + 16 * scale);
        EXPECT_EQ(rect.top, origin.y + 496 * scale);
        EXPECT_EQ(rect.width, 80 * scale);
        EXPECT_EQ(rect.height, 49 * scale);

        struct Case {
            double x, y;  // client coordinates in device-independent pixels
            const char* id;  // nullptr: nothing
        };
        for (const Case& c : {Case{56, 520, "btnStart"}, Case{200, 535, "Label2"}, Case{120, 570, "Form1"},
                              Case{700, 10, nullptr}}) {
            SCOPED_TRACE(c.x);
            TRef<IRawElementProviderFragment> hit;
            EXPECT_EQ(root->ElementProviderFromPoint(origin.x + c.x * scale, origin.y + c.y * scale, &hit), S_OK);
            if (c.id == nullptr)
                EXPECT_EQ(hit.P, nullptr);
            else
                EXPECT_EQ(IdOf(hit.P), c.id);
        }
        Release(children);
    }

    TRef<IRawElementProviderFragment> focused;
    EXPECT_EQ(root->GetFocus(&focused), S_OK);
    EXPECT_EQ(IdOf(focused.P), "btnStart");
    Form->SetFocused(nullptr);
    TRef<IRawElementProviderFragment> none;
    EXPECT_EQ(root->GetFocus(&none), S_OK);
    EXPECT_EQ(none.P, nullptr);
    auto children = Children();
    EXPECT_EQ(children[1]->SetFocus(), S_OK);
    EXPECT_EQ(Form->Focused(), Form->btnStart);
    EXPECT_NE(children[2]->SetFocus(), S_OK);  // a label takes no focus
    Release(children);
}

TEST_F(TWinAccessibilityTest, InvokeIsAnsweredFirstAndTheRunIsAnnouncedOnceItEnds)
{
    RecordUiaEvents();
    TRef<IUiaInvokeProvider> invoke(ButtonInvoke());
    ASSERT_NE(invoke.P, nullptr);
    TakeRunRequest();

    // Answered before anything runs; the window is asked to run it.
    EXPECT_EQ(invoke->Invoke(), S_OK);
    EXPECT_EQ(Form->Label1->Text(), "Label1");
    EXPECT_TRUE(Raised.empty());
    EXPECT_TRUE(TakeRunRequest());

    Tree->RunRequestedActions();
    const std::string results[] = {Form->Label1->Text(), Form->Label2->Text()};
    std::vector<TRaised> lines, window;
    for (const TRaised& r : Raised)
        (r.Id == "Form1" ? window : lines).push_back(r);
    // Each result line: its new name, and that its live region changed.
    ASSERT_EQ(lines.size(), 4u);
    for (int i = 0; i < 2; ++i) {
        const std::string id = i == 0 ? "Label1" : "Label2";
        SCOPED_TRACE(id);
        const TRaised& name = lines[static_cast<std::size_t>(2 * i)];
        EXPECT_EQ(name.Id, id);
        EXPECT_EQ(name.Property, UIA_NamePropertyId);
        EXPECT_EQ(name.Old, id);
        EXPECT_EQ(name.New, results[i]);
        EXPECT_NE(name.New, id);
        const TRaised& live = lines[static_cast<std::size_t>(2 * i + 1)];
        EXPECT_EQ(live.Id, id);
        EXPECT_EQ(live.Event, Fw::UIA_LIVE_REGION_CHANGED_EVENT);
    }
    // The window: busy from the start of the run (its caption changes meanwhile), not busy at its
    // end, and then both lines said as one notification of a completed action.
    std::vector<TRaised> status;
    for (const TRaised& r : window)
        if (r.Property == UIA_ItemStatusPropertyId)
            status.push_back(r);
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(status[0].New, "Busy");
    EXPECT_EQ(status[1].Old, "Busy");
    EXPECT_EQ(status[1].New, "");
    EXPECT_EQ(window.front().Property, UIA_ItemStatusPropertyId);
    ASSERT_GE(window.size(), 3u);
    const TRaised& said = window.back();
    EXPECT_EQ(said.Text, results[0] + "\n" + results[1]);
    EXPECT_EQ(said.Kind, Fw::UIA_NOTIFICATION_ACTION_COMPLETED);
    EXPECT_EQ(said.Processing, Fw::UIA_NOTIFICATION_ALL);
    EXPECT_FALSE(said.Activity.empty());
    EXPECT_EQ(window[window.size() - 2].New, "");  // after the end of the busy state

    // A line changed outside a run is said at once, alone.
    Raised.clear();
    Form->Label2->SetText("22:01:02 003  22:01:02 004");
    ASSERT_EQ(Raised.size(), 3u);
    EXPECT_EQ(Raised[2].Text, "22:01:02 003  22:01:02 004");
    EXPECT_EQ(Raised[2].Kind, Fw::UIA_NOTIFICATION_OTHER);

    // With no client listening, a run raises nothing.
    bool listening = false;
    RecordUiaEvents(listening);
    Raised.clear();
    EXPECT_EQ(invoke->Invoke(), S_OK);
    Tree->RunRequestedActions();
    EXPECT_TRUE(Raised.empty());
}

// What a client is told while a run holds the UI thread, asked in the middle of the run (when the
// first result line has been set): from another thread, which is what a screen reader in another
// process is; and from the UI thread itself, as in-process hooks are.
TEST_F(TWinAccessibilityTest, WhileARunHoldsTheUiThreadClientsAreToldItIsBusyAndActionsAreRefused)
{
    TRef<IUiaInvokeProvider> invoke(ButtonInvoke());
    ASSERT_NE(invoke.P, nullptr);
    auto children = Children();
    TRef<IRawElementProviderSimple> label1(Simple(children[2]));

    EXPECT_EQ(StateOf(Client.P, CHILDID_SELF) & STATE_SYSTEM_BUSY, 0);
    EXPECT_EQ(Client->accDoDefaultAction(Child(BUTTON_CHILD)), S_OK);
    TakeRunRequest();

    struct TAnswers {
        LONG State = -1;
        std::string ItemStatus, Label1Msaa, Label1Uia;
        HRESULT Action = S_OK, Invoke = S_OK, Focus = S_OK, UiaFocus = S_OK;
    };
    const auto ask = [&](TAnswers& a) {
        a.State = StateOf(Client.P, CHILDID_SELF);
        a.ItemStatus = TextOf(Root.P, UIA_ItemStatusPropertyId);
        a.Label1Msaa = NameOf(Client.P, LABEL1_CHILD);
        a.Label1Uia = TextOf(label1.P, UIA_NamePropertyId);
        a.Action = Client->accDoDefaultAction(Child(BUTTON_CHILD));
        a.Invoke = invoke->Invoke();
        a.Focus = Client->accSelect(SELFLAG_TAKEFOCUS, Child(BUTTON_CHILD));
        a.UiaFocus = children[1]->SetFocus();
    };
    TAnswers elsewhere, here;
    bool answered = false;
    std::string line1;
    Tree->OnEvent = [&](const TAccEvent& event) {
        if (event.Kind != Kind::NameChanged || Form->Label1->Text() == "Label1" || !line1.empty())
            return;
        line1 = Form->Label1->Text();
        answered = AnsweredWhileHeld([&] { ask(elsewhere); });
        ask(here);
    };
    Tree->RunRequestedActions();
    Tree->OnEvent = nullptr;

    ASSERT_FALSE(line1.empty());
    ASSERT_TRUE(answered) << "a client on another thread waited for the run";
    for (const TAnswers* a : {&elsewhere, &here}) {
        SCOPED_TRACE(a == &here ? "on the UI thread" : "on another thread");
        EXPECT_NE(a->State & STATE_SYSTEM_BUSY, 0) << a->State;
        EXPECT_EQ(a->ItemStatus, "Busy");
        EXPECT_EQ(a->Label1Msaa, line1);
        EXPECT_EQ(a->Label1Uia, line1);
        EXPECT_EQ(a->Action, TAKES_NO_INPUT);
        EXPECT_EQ(a->Invoke, TAKES_NO_INPUT);
        EXPECT_NE(a->Focus, S_OK);
        EXPECT_NE(a->UiaFocus, S_OK);
    }
    // Nothing refused was queued: the window was asked to run nothing, and runs nothing.
    EXPECT_FALSE(TakeRunRequest());
    const std::string after = Form->Label1->Text();
    Tree->RunRequestedActions();
    EXPECT_EQ(Form->Label1->Text(), after);

    // Once the run has ended the window is idle again, and takes actions.
    EXPECT_EQ(StateOf(Client.P, CHILDID_SELF) & STATE_SYSTEM_BUSY, 0);
    EXPECT_EQ(TextOf(Root.P, UIA_ItemStatusPropertyId), "");
    EXPECT_EQ(invoke->Invoke(), S_OK);
    EXPECT_TRUE(TakeRunRequest());
    Release(children);
}

TEST_F(TWinAccessibilityTest, ActionsAreRefusedWhileAModalBoxHasDisabledTheWindow)
{
    TRef<IUiaInvokeProvider> invoke(ButtonInvoke());
    ASSERT_NE(invoke.P, nullptr);
    TakeRunRequest();
    EnableWindow(Wnd, FALSE);
    EXPECT_EQ(Client->accDoDefaultAction(Child(BUTTON_CHILD)), TAKES_NO_INPUT);
    EXPECT_EQ(invoke->Invoke(), TAKES_NO_INPUT);
    EXPECT_FALSE(TakeRunRequest());
    // A child without an action says so, whatever the window's state.
    EXPECT_EQ(Client->accDoDefaultAction(Child(LABEL1_CHILD)), DISP_E_MEMBERNOTFOUND);
    EnableWindow(Wnd, TRUE);
    EXPECT_EQ(Client->accDoDefaultAction(Child(BUTTON_CHILD)), S_OK);
    EXPECT_TRUE(TakeRunRequest());
}

TEST_F(TWinAccessibilityTest, TheFocusedControlIsAnnouncedWhenTheWindowReceivesTheFocus)
{
    bool listening = true;
    RecordUiaEvents(listening);
    Accessibility->FocusArrived();
    ASSERT_EQ(Raised.size(), 1u);
    EXPECT_EQ(Raised[0].Id, "btnStart");
    EXPECT_EQ(Raised[0].Event, Fw::UIA_FOCUS_CHANGED_EVENT);

    Raised.clear();
    listening = false;
    Accessibility->FocusArrived();
    EXPECT_TRUE(Raised.empty());
}

TEST_F(TWinAccessibilityTest, CallsFromOtherThreadsAreAnsweredOnTheUiThread)
{
    auto children = Children();
    IRawElementProviderSimple* label1 = Simple(children[2]);
    std::string uiaName, msaaName;
    std::atomic<bool> done{false};
    std::thread client([&] {
        uiaName = TextOf(label1, UIA_NamePropertyId);
        msaaName = NameOf(Client.P, LABEL1_CHILD);
        done = true;
    });
    // The UI thread's loop, as the program runs it, until the answers are in.
    PumpUntil([&] { return done.load(); }, 30);
    client.join();
    EXPECT_EQ(uiaName, "Label1");
    EXPECT_EQ(msaaName, "Label1");
    label1->Release();
    Release(children);
    // TearDown checks that the tree was asked on this thread only.
}

TEST_F(TWinAccessibilityTest, ObjectsHeldAfterTheWindowHasGoneSayItIsGone)
{
    auto children = Children();
    TRef<IRawElementProviderSimple> button(Simple(children[1]));
    TRef<IUiaInvokeProvider> invoke(ButtonInvoke());
    ASSERT_NE(invoke.P, nullptr);
    Accessibility.reset();

    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(button->GetPropertyValue(UIA_NamePropertyId, &v), UIA_ELEMENT_NOT_AVAILABLE);
    EXPECT_EQ(v.vt, VT_EMPTY);
    TRef<IRawElementProviderFragment> next;
    EXPECT_EQ(children[1]->Navigate(NavigateDirection_NextSibling, &next), UIA_ELEMENT_NOT_AVAILABLE);
    EXPECT_EQ(next.P, nullptr);
    EXPECT_EQ(invoke->Invoke(), UIA_ELEMENT_NOT_AVAILABLE);
    EXPECT_EQ(NameOf(Client.P, BUTTON_CHILD), "<error>");
    EXPECT_NE(Client->accDoDefaultAction(Child(BUTTON_CHILD)), S_OK);
    Release(children);
}

} // namespace
