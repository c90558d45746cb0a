// The window's UI Automation elements called directly, over the main form built from its real
// description on the headless backend and a real window for the screen geometry: what Wine's
// UI Automation cannot carry across processes (rectangles, hit testing, focus, the Invoke
// pattern, events) is checked here.

#include "app/AppFixture.h"
#include "backends/win32/UiaProvider.h"

#include <windows.h>
#include <ole2.h>
#include <uiautomationclient.h>
#include <uiautomationcore.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// The Invoke pattern's interface, which MinGW's headers lack. Not in the unnamed namespace: with
// no implementation in sight, the compiler would take a call through it for one that cannot happen.
struct IInvoke : public IUnknown {
    // Invoke has to stay the first method after IUnknown's three, because calls go through that
    // vtable slot. No UUID is attached to the type, so the tests get the pointer from
    // GetPatternProvider and cast it instead of asking for it with __uuidof.
    virtual HRESULT STDMETHODCALLTYPE Invoke() = 0;
};

namespace {

using Fw::ACC_ROOT;
using Fw::TAccNodeId;

// The literal is too large for a signed 32-bit value, so it is cast. The result is negative, which
// makes it a failure code to FAILED().
constexpr HRESULT ELEMENT_NOT_AVAILABLE = static_cast<HRESULT>(0x80040201);
// SetUp hands this message to the provider, which posts it to the window to have requested actions
// run. It lies in the WM_APP range, clear of the system's own messages. The test window has no
// handler for it, so the Invoke test looks for it in the queue and runs the actions itself.
constexpr unsigned RUN_ACTIONS = WM_APP + 0x41;
constexpr int WINDOW_TYPE = 50032, BUTTON_TYPE = 50000, TEXT_TYPE = 50020, IMAGE_TYPE = 50006;
constexpr int LIVE_REGION_CHANGED = 20024;


// The form's tree, noting every call that does not come on the thread that made it.
class TThreadCheckedTree : public Fw::IAccessibleTree {
public:
    explicit TThreadCheckedTree(Fw::IAccessibleTree& tree) : FTree(tree) {}
    // The comma operator runs Check() first and then returns what the real tree answers. The
    // methods below that return a value do the same.
    bool Describe(TAccNodeId id, Fw::TAccNode& node) const override { return Check(), FTree.Describe(id, node); }
    std::vector<TAccNodeId> Children(TAccNodeId id) const override { return Check(), FTree.Children(id); }
    TAccNodeId NodeAt(Fw::TPointF point) const override { return Check(), FTree.NodeAt(point); }
    TAccNodeId FocusedNode() const override { return Check(), FTree.FocusedNode(); }
    bool RequestFocus(TAccNodeId id) override { return Check(), FTree.RequestFocus(id); }
    bool RequestAction(TAccNodeId id, int index) override { return Check(), FTree.RequestAction(id, index); }
    // Forwarded without Check(), as is AttachSink: OffThreadCalls says nothing about these two.
    void RunRequestedActions() override { FTree.RunRequestedActions(); }
    void AttachSink(Fw::IAccessibleSink* sink) override { FTree.AttachSink(sink); }

    // Atomic because the calls it counts come from other threads, and mutable because the const
    // queries count too. TearDown expects it to be 0.
    mutable std::atomic<int> OffThreadCalls{0};

private:
    void Check() const
    {
        if (GetCurrentThreadId() != FThread)
            ++OffThreadCalls;
    }
    Fw::IAccessibleTree& FTree;
    // Taken at construction, so the tree has to be built on the thread that counts as the UI
    // thread. SetUp does this on the test's own thread.
    DWORD FThread = GetCurrentThreadId();
};

// Takes the tree's changes to the provider, as the window's accessibility does.
class TForwardingSink : public Fw::IAccessibleSink {
public:
    // The provider is held by reference only. The sink must be detached from the tree before the
    // provider is destroyed, or the next change would be passed to a dead object.
    explicit TForwardingSink(Fw::TUiaProvider& provider) : FProvider(provider) {}
    void Notify(const Fw::TAccEvent& event) override { FProvider.Notify(event); }

private:
    Fw::TUiaProvider& FProvider;
};

// A raised event: the element's automation id, and the property's old and new names or the event.
struct TRaised {
    std::string Id;
    int Property = 0;
    std::string Old, New;
    int Event = 0;
};

// A null BSTR gives an empty string. The text is only read here; freeing it stays with the caller.
std::string Narrow(BSTR text)
{
    std::string result;
    for (const wchar_t* c = text; c != nullptr && *c != 0; ++c)
        result += static_cast<char>(*c);  // the form's texts are ASCII
    return result;
}

std::string TextOf(IRawElementProviderSimple* element, PROPERTYID property)
{
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(element->GetPropertyValue(property, &v), S_OK);
    // A value of another type becomes a text no element has, so it cannot pass for an empty name.
    // The string is copied before VariantClear frees the BSTR.
    std::string result = v.vt == VT_BSTR ? Narrow(v.bstrVal) : "<not text>";
    VariantClear(&v);
    return result;
}

LONG NumberOf(IRawElementProviderSimple* element, PROPERTYID property)
{
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(element->GetPropertyValue(property, &v), S_OK);
    // VARIANT_TRUE is -1, so a boolean is turned into 0 or 1 first. That leaves -1 to mean a value
    // of some other type: a missing property then fails a comparison with 0 and does not look like
    // false.
    return v.vt == VT_I4 ? v.lVal : v.vt == VT_BOOL ? (v.boolVal != VARIANT_FALSE) : -1;
}

// Releases a COM pointer at the end of a scope.
template <class T>
struct TRef {
    T* P = nullptr;
    TRef() = default;
    // Takes over the caller's reference without AddRef. A copy would release that reference twice,
    // hence the deleted copy operations.
    explicit TRef(T* p) : P(p) {}
    TRef(const TRef&) = delete;
    TRef& operator=(const TRef&) = delete;
    ~TRef()
    {
        if (P != nullptr)
            P->Release();
    }
    T* operator->() const { return P; }
    // Lets a TRef be passed as a COM out parameter. The pointer already held is not released
    // first, so use this on an empty TRef only.
    T** operator&() { return &P; }
};

// Wraps the form's tree in the thread check, places a provider over it on a plain window, and
// feeds the tree's changes back to the provider through the sink. The tests then call the elements
// as a UI Automation client would, starting from Root.
class TUiaProviderTest : public TMainWindowTest {
protected:
    void SetUp() override
    {
        TMainWindowTest::SetUp();
        ASSERT_NE(Window->Events().AccessibleTree(), nullptr);
        Tree = std::make_unique<TThreadCheckedTree>(*Window->Events().AccessibleTree());
        // A popup without border or caption has a client area of the full 649 x 589, and the
        // system's STATIC class needs no registration. The window supplies screen coordinates and
        // a message queue; it does not show the form.
        Wnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 100, 80, 649, 589, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(Wnd, nullptr);
        // Scale is expected to be read at each call and not copied here: the rectangle test
        // changes it after SetUp and wants the rectangles to follow.
        Provider = std::make_unique<Fw::TUiaProvider>(Wnd, *Tree, Scale, RUN_ACTIONS);
        Sink = std::make_unique<TForwardingSink>(*Provider);
        Tree->AttachSink(Sink.get());
        Root.P = Provider->RootElement();
        ASSERT_NE(Root.P, nullptr);
    }
    void TearDown() override
    {
        // The sink goes first because it refers to the provider. The provider then goes while its
        // tree and window still exist. Both steps may be repeated, which matters when a test has
        // already done them itself.
        Tree->AttachSink(nullptr);
        if (Root.P != nullptr)
            Root.P->Release();
        // Cleared so that the destructor of Root does not release the same reference again.
        Root.P = nullptr;
        Provider.reset();
        DestroyWindow(Wnd);
        // Checked after the provider has gone, so that calls made while it shuts down count as
        // well.
        EXPECT_EQ(Tree->OffThreadCalls, 0);
        TMainWindowTest::TearDown();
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
        // QueryInterface adds a reference, which TRef gives back here. The caller's own reference
        // to `fragment` is untouched.
        TRef<IRawElementProviderSimple> simple(Simple(fragment));
        return TextOf(simple.P, UIA_AutomationIdPropertyId);
    }
    static std::string Next(IRawElementProviderFragment* from, NavigateDirection direction)
    {
        TRef<IRawElementProviderFragment> next;
        // Having no neighbour is not an error: Navigate answers S_OK with a null pointer, which
        // IdOf turns into "".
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
        // The limit ends the walk if the siblings form a ring. The list then has 10 entries, and
        // the tests that expect 4 fail instead of hanging.
        while (child != nullptr && children.size() < 10) {
            // The reference from Navigate passes to the vector; whoever called Children() gives it
            // back with Release().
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

    std::unique_ptr<TThreadCheckedTree> Tree;
    HWND Wnd = nullptr;
    float Scale = 1;
    std::unique_ptr<Fw::TUiaProvider> Provider;
    std::unique_ptr<TForwardingSink> Sink;
    TRef<IRawElementProviderSimple> Root;
};

TEST_F(TUiaProviderTest, ElementsAnswerFromTheTreeAsItIsAtTheCall)
{
    EXPECT_EQ(NumberOf(Root.P, UIA_ControlTypePropertyId), WINDOW_TYPE);
    EXPECT_EQ(TextOf(Root.P, UIA_NamePropertyId), "Form1");
    EXPECT_EQ(TextOf(Root.P, UIA_AutomationIdPropertyId), "Form1");

    struct Case {
        const char* id;
        LONG type;
        const char* name;
        LONG live, focusable, focused, invokable;
    };
    // In sibling order, which the loop relies on: entry i - 1 is the expected previous sibling of
    // entry i, so Label1 at 2 must lead back to btnStart.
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
        // An element without the pattern also answers S_OK, and only the null pointer says that
        // there is none.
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
        // The caller owns the array, so it is destroyed once both parts have been copied out.
        SafeArrayDestroy(id);
        EXPECT_EQ(parts[0], 3);  // appended to the window's id
        runtimeIds.push_back(parts);
    }
    // Both ids begin with 3, so the second part has to tell btnStart from Label1.
    EXPECT_NE(runtimeIds[1], runtimeIds[2]);
    TRef<IRawElementProviderFragment> root(Fragment(Root.P));
    EXPECT_EQ(Next(root.P, NavigateDirection_LastChild), "Label2");
    EXPECT_EQ(Next(root.P, NavigateDirection_Parent), "");

    // Nothing is kept: the next call sees the change.
    Form->Label1->SetText("09:05:03 007  09:05:04 219");
    Form->SetFocused(nullptr);
    // These come from the elements fetched before the change, so a name or focus state stored in
    // them would show up as the old value.
    TRef<IRawElementProviderSimple> label1(Simple(children[2]));
    TRef<IRawElementProviderSimple> button(Simple(children[1]));
    EXPECT_EQ(TextOf(label1.P, UIA_NamePropertyId), "09:05:03 007  09:05:04 219");
    EXPECT_EQ(NumberOf(button.P, UIA_HasKeyboardFocusPropertyId), 0);
    Release(children);
}

TEST_F(TUiaProviderTest, RectanglesHitTestingAndFocusInScreenPixelsAtEachScale)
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
        // With the client area at (100, 80), the button's left edge is 116 at scale 1 and 132 at
        // scale 2, and its top 576 and 1072. The origin itself is not scaled.
        EXPECT_EQ(rect.left, origin.x + 16 * scale);
        EXPECT_EQ(rect.top, origin.y + 496 * scale);
        EXPECT_EQ(rect.width, 80 * scale);
        EXPECT_EQ(rect.height, 49 * scale);

        struct Case {
            double x, y;  // client coordinates in device-independent pixels
            const char* id;  // nullptr: nothing
        };
        // The button covers 16 to 96 by 496 to 545, so (56, 520) hits it. (120, 570) is on no
        // child and gives the window itself; (700, 10) is past the width of 649 and gives nothing.
        for (const Case& c : {Case{56, 520, "btnStart"}, Case{200, 535, "Label2"}, Case{120, 570, "Form1"},
                              Case{700, 10, nullptr}}) {
            SCOPED_TRACE(c.x);
            TRef<IRawElementProviderFragment> hit;
            EXPECT_EQ(root->ElementProviderFromPoint(origin.x + c.x * scale, origin.y + c.y * scale, &hit), S_OK);
            // Kept apart because a std::string must not be compared with a null char pointer.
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

TEST_F(TUiaProviderTest, InvokeIsAnsweredFirstAndTheRunRaisesNameAndLiveRegionEvents)
{
    std::vector<TRaised> raised;
    bool listening = true;
    // The three functions say whether a client listens, take a property change and take an event.
    // `listening` is captured by reference, so setting it later takes effect at once.
    Provider->SendEventsTo({[&] { return listening; },
                            [&](IRawElementProviderSimple* e, int property, const std::string& before, const std::string& after) {
                                raised.push_back({TextOf(e, UIA_AutomationIdPropertyId), property, before, after, 0});
                            },
                            [&](IRawElementProviderSimple* e, int event) {
                                raised.push_back({TextOf(e, UIA_AutomationIdPropertyId), 0, {}, {}, event});
                            }});
    auto children = Children();
    TRef<IRawElementProviderSimple> button(Simple(children[1]));
    TRef<IInvoke> invoke;
    ASSERT_EQ(button->GetPatternProvider(UIA_InvokePatternId, reinterpret_cast<IUnknown**>(&invoke)), S_OK);
    ASSERT_NE(invoke.P, nullptr);
    MSG msg;
    // Empties the queue of earlier requests, so that the message found after Invoke can only come
    // from that call.
    while (PeekMessageW(&msg, Wnd, RUN_ACTIONS, RUN_ACTIONS, PM_REMOVE)) {
    }

    // Answered before anything runs; the window is asked to run it.
    EXPECT_EQ(invoke->Invoke(), S_OK);
    EXPECT_EQ(Form->Label1->Text(), "Label1");
    EXPECT_TRUE(raised.empty());
    EXPECT_TRUE(PeekMessageW(&msg, Wnd, RUN_ACTIONS, RUN_ACTIONS, PM_REMOVE));

    // Does by hand what the window would do on RUN_ACTIONS.
    Tree->RunRequestedActions();
    std::vector<TRaised> lines;
    for (const TRaised& r : raised)
        if (r.Id != "Form1")  // the caption, whenever it is set
            lines.push_back(r);
    ASSERT_EQ(lines.size(), 4u);
    const std::string results[] = {Form->Label1->Text(), Form->Label2->Text()};
    for (int i = 0; i < 2; ++i) {
        const std::string id = i == 0 ? "Label1" : "Label2";
        SCOPED_TRACE(id);
        // Each label raises its name change and then its live region event, so Label1 has entries
        // 0 and 1, and Label2 has 2 and 3.
        const TRaised& name = lines[static_cast<std::size_t>(2 * i)];
        EXPECT_EQ(name.Id, id);
        EXPECT_EQ(name.Property, UIA_NamePropertyId);
        EXPECT_EQ(name.Old, id);
        EXPECT_EQ(name.New, results[i]);
        // Without this, a run that left the label's text alone could still match results[i].
        EXPECT_NE(name.New, id);
        const TRaised& live = lines[static_cast<std::size_t>(2 * i + 1)];
        EXPECT_EQ(live.Id, id);
        EXPECT_EQ(live.Event, LIVE_REGION_CHANGED);
    }

    // With no client listening, a run raises nothing.
    listening = false;
    raised.clear();
    EXPECT_EQ(invoke->Invoke(), S_OK);
    Tree->RunRequestedActions();
    EXPECT_TRUE(raised.empty());
    Release(children);
}

TEST_F(TUiaProviderTest, CallsFromOtherThreadsAreAnsweredOnTheUiThread)
{
    auto children = Children();
    IRawElementProviderSimple* label1 = Simple(children[2]);
    std::string name;
    std::atomic<bool> done{false};
    // The raw pointer crosses threads without COM's marshalling, so moving the call to the UI
    // thread is left to the provider. That works only while this thread handles messages, as the
    // loop below does.
    std::thread client([&] {
        VARIANT v;
        VariantInit(&v);
        if (label1->GetPropertyValue(UIA_NamePropertyId, &v) == S_OK && v.vt == VT_BSTR)
            name = Narrow(v.bstrVal);
        VariantClear(&v);
        // Set last, once the answer is stored. `name` is read only after the join, so it needs no
        // lock.
        done = true;
    });
    // The UI thread's loop, as the program runs it, until the answer is in.
    const ULONGLONG deadline = GetTickCount64() + 30000;
    while (!done && GetTickCount64() < deadline) {
        // Setting `done` sends no message, so the wait ends after 50 ms at the latest to look at
        // it and at the deadline again.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    client.join();
    EXPECT_EQ(name, "Label1");
    label1->Release();
    Release(children);
    // TearDown checks that the tree was asked on this thread only.
}

TEST_F(TUiaProviderTest, ElementsHeldAfterTheWindowHasGoneSayItIsGone)
{
    auto children = Children();
    TRef<IRawElementProviderSimple> button(Simple(children[1]));
    TRef<IInvoke> invoke;
    ASSERT_EQ(button->GetPatternProvider(UIA_InvokePatternId, reinterpret_cast<IUnknown**>(&invoke)), S_OK);
    // Same order as in TearDown: the sink refers to the provider that goes next. The window itself
    // still exists; it is the provider's end that the held elements must notice.
    Tree->AttachSink(nullptr);
    Provider.reset();

    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(button->GetPropertyValue(UIA_NamePropertyId, &v), ELEMENT_NOT_AVAILABLE);
    // The failed call must leave the out value empty, as with the null pointer from Navigate
    // below, so a client has nothing to free.
    EXPECT_EQ(v.vt, VT_EMPTY);
    TRef<IRawElementProviderFragment> next;
    EXPECT_EQ(children[1]->Navigate(NavigateDirection_NextSibling, &next), ELEMENT_NOT_AVAILABLE);
    EXPECT_EQ(next.P, nullptr);
    EXPECT_EQ(invoke->Invoke(), ELEMENT_NOT_AVAILABLE);
    // The last references are given back after the provider has gone, so the elements have to
    // outlive it.
    Release(children);
}

} // namespace
