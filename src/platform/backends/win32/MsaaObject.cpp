/*
 * Implements IAccessible for a window's client area as a COM object that shares ownership of a
 * TAccWindow. Queries go through the window's Read, and changes through Act or RequestAction, each
 * given GONE as the answer for a window that no longer exists. Calls about a child share one path:
 * Answer checks the id, finds and describes its node, and only then runs the code of the
 * particular method. Output values are cleared before the window is consulted, so a failed call
 * leaves nothing stale behind.
 */
#include <windows.h>
#include <oleacc.h>
#include <uiautomationcore.h>
// After the system's headers, which they use.
#include "backends/win32/AccessibilityLibraries.h"
#include "backends/win32/ComObject.h"
#include "backends/win32/MsaaObject.h"

#include <string>
#include <utility>

namespace Fw {

// Child ids count from 1 in the order of the root's children, with 0 for the client area. With two
// controls, id 2 gives children[1], while 3 and -1 give ACC_NO_NODE. The list is read on each
// call, so an id holds only as long as the order does.
TAccNodeId MsaaNodeOf(const IAccessibleTree& tree, LONG child)
{
    if (child == CHILDID_SELF)
        return ACC_ROOT;
    const auto children = tree.Children(ACC_ROOT);
    return child >= 1 && static_cast<std::size_t>(child) <= children.size() ? children[static_cast<std::size_t>(child) - 1]
                                                                            : ACC_NO_NODE;
}

// Undoes MsaaNodeOf by searching the root's children: index 1 gives id 2. The result is -1 for a
// node that is not among them, and MsaaNodeOf in turn finds no node for -1.
LONG MsaaChildOf(const IAccessibleTree& tree, TAccNodeId node)
{
    if (node == ACC_ROOT)
        return CHILDID_SELF;
    const auto children = tree.Children(ACC_ROOT);
    for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i] == node)
            return static_cast<LONG>(i + 1);
    return -1;
}

namespace {

// What a client is told once the window has gone.
constexpr HRESULT GONE = E_FAIL;

LONG RoleOf(TAccRole role)
{
    switch (role) {
    case TAccRole::Frame: return ROLE_SYSTEM_CLIENT;
    case TAccRole::PushButton: return ROLE_SYSTEM_PUSHBUTTON;
    case TAccRole::Label: return ROLE_SYSTEM_STATICTEXT;
    case TAccRole::Image: return ROLE_SYSTEM_GRAPHIC;
    case TAccRole::Alert: return ROLE_SYSTEM_ALERT;
    }
    // Reached only by a value outside the enumeration, as each role above returns.
    return ROLE_SYSTEM_CLIENT;
}

// Visible and enabled are inverted, because MSAA flags their absence. A visible but disabled
// button that is focusable thus gives UNAVAILABLE and FOCUSABLE.
LONG StatesOf(const TAccNode& node)
{
    LONG result = 0;
    if (!(node.States & asVisible))
        result |= STATE_SYSTEM_INVISIBLE;
    if (!(node.States & asEnabled))
        result |= STATE_SYSTEM_UNAVAILABLE;
    if (node.States & asFocusable)
        result |= STATE_SYSTEM_FOCUSABLE;
    if (node.States & asFocused)
        result |= STATE_SYSTEM_FOCUSED;
    if (node.States & asPressed)
        result |= STATE_SYSTEM_PRESSED;
    if (node.States & asBusy)
        result |= STATE_SYSTEM_BUSY;
    // Taken from the live setting and not from the state flags: a live region counts as read-only
    // text.
    if (node.Live != TAccLiveSetting::Off)
        result |= STATE_SYSTEM_READONLY;
    return result;
}

// The window's client area. Every answer comes from the window through TAccWindow, on whatever
// thread the call comes.
class TMsaaObject final : public TComObject<IAccessible> {
public:
    // The two function tables are kept by reference and must outlive the object, which a client
    // may hold for longer than the window exists.
    TMsaaObject(std::shared_ptr<TAccWindow> window, const TComFunctions& com, const TMsaaFunctions& msaa)
        : FWindow(std::move(window)), FCom(com), FMsaa(msaa)
    {
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        // IAccessible derives from IDispatch, and that from IUnknown, so one pointer answers for
        // all three and the object keeps a single COM identity.
        if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(IDispatch))
            || IsEqualIID(iid, __uuidof(IAccessible))) {
            *object = static_cast<IAccessible*>(this);
            // This reference belongs to the caller, who has to release it.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    // IDispatch: clients of IAccessible call it directly, never through Invoke.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override
    {
        *parent = nullptr;
        // The system's standard object for the whole window serves as the parent. Its HRESULT is
        // passed on as the answer.
        return FWindow->Read(GONE, [&](const TAccView& view) {
            return FMsaa.CreateStdAccessibleObject(view.Window, OBJID_WINDOW, __uuidof(IDispatch),
                                                   reinterpret_cast<void**>(parent));
        });
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override
    {
        *count = 0;
        return FWindow->Read(GONE, [&](const TAccView& view) {
            *count = static_cast<LONG>(view.Tree.Children(ACC_ROOT).size());
            return S_OK;
        });
    }
    // A valid child id, 0 included, gives S_FALSE and a null object; Answer turns a bad one into
    // E_INVALIDARG.
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override
    {
        *object = nullptr;
        // The controls are simple elements.
        return Answer(child, [](const TAccView&, TAccNodeId, const TAccNode&) { return S_FALSE; });
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override
    {
        *name = nullptr;
        // The BSTR is allocated only once the node has been found, and the client has to free it.
        return Answer(child, [&](const TAccView&, TAccNodeId, const TAccNode& node) {
            *name = FCom.Text(node.Name);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT, BSTR* value) override
    {
        *value = nullptr;
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT, BSTR* text) override
    {
        *text = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override
    {
        return AnswerNumber(child, role, [](const TAccNode& node) { return RoleOf(node.Role); });
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override
    {
        return AnswerNumber(child, state, [](const TAccNode& node) { return StatesOf(node); });
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* help) override
    {
        *help = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) override
    {
        *file = nullptr;
        *topic = 0;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* shortcut) override
    {
        *shortcut = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override
    {
        // VT_EMPTY stands for no focus, and stays in place when the window has gone or the
        // keyboard is elsewhere.
        focus->vt = VT_EMPTY;
        return FWindow->Read(GONE, [&](const TAccView& view) {
            const TAccNodeId node = view.Tree.FocusedNode();
            // The tree's focused node counts only while the window itself has the keyboard focus.
            if (node == ACC_NO_NODE || !FWindow->HasKeyboardFocus())
                return S_FALSE;
            focus->vt = VT_I4;
            focus->lVal = MsaaChildOf(view.Tree, node);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override
    {
        selection->vt = VT_EMPTY;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override
    {
        *action = nullptr;
        return Answer(child, [&](const TAccView&, TAccNodeId, const TAccNode& node) {
            // Having no action is not an error: the client gets S_FALSE and the null string set
            // above.
            if (node.Actions.empty())
                return S_FALSE;
            *action = FCom.Text("Press");
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override
    {
        TAccNodeId id = ACC_NO_NODE;
        // Find runs before the flags are looked at, so a bad child gives E_INVALIDARG whatever the
        // flags are. It returns S_OK only when id has been set.
        if (const HRESULT found = Find(child, id); found != S_OK)
            return found;
        if (!(flags & SELFLAG_TAKEFOCUS))
            return S_FALSE;
        return FWindow->Act(GONE, [&](IAccessibleTree& tree) {
            // The tree is asked first, so a node that refuses the focus does not pull the keyboard
            // to this window.
            if (!tree.RequestFocus(id))
                return S_FALSE;
            SetFocus(FWindow->Handle());
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override
    {
        *left = *top = *width = *height = 0;
        return Answer(child, [&](const TAccView& view, TAccNodeId, const TAccNode& node) {
            // The view turns the node's bounds into screen coordinates, which MSAA expects.
            const TScreenRect rect = view.ScreenRect(node.Bounds);
            *left = rect.Left;
            *top = rect.Top;
            *width = rect.Width;
            *height = rect.Height;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG, VARIANT, VARIANT* end) override
    {
        end->vt = VT_EMPTY;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* hit) override
    {
        hit->vt = VT_EMPTY;
        return FWindow->Read(GONE, [&](const TAccView& view) {
            // The point comes in screen coordinates and the view finds the node under it. A miss
            // gives S_FALSE and leaves VT_EMPTY in place.
            const TAccNodeId node = view.NodeAtScreen(x, y);
            if (node == ACC_NO_NODE)
                return S_FALSE;
            hit->vt = VT_I4;
            hit->lVal = MsaaChildOf(view.Tree, node);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override
    {
        TAccNodeId id = ACC_NO_NODE;
        if (const HRESULT found = Find(child, id); found != S_OK)
            return found;
        // The child id has become a node id by now, so a later change in the order of the controls
        // does not redirect the request.
        return FWindow->RequestAction(id, DISP_E_MEMBERNOTFOUND, GONE);
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    // Private, so the object ends only through Release, when its count reaches zero.
    ~TMsaaObject() override = default;

    // Answers with `answer(view, node id, node)` for the child, E_INVALIDARG where there is none.
    template <class F>
    HRESULT Answer(const VARIANT& child, F answer) const
    {
        // Only a VT_I4 variant holds its child id in lVal; any other type is refused before that
        // field is read.
        if (child.vt != VT_I4)
            return E_INVALIDARG;
        // The lookup, the description and the answer all happen inside one Read, so they work on
        // the same view.
        return FWindow->Read(GONE, [&](const TAccView& view) {
            const TAccNodeId id = MsaaNodeOf(view.Tree, child.lVal);
            TAccNode node;
            // The id is tested first, so Describe is not called for ACC_NO_NODE.
            if (id == ACC_NO_NODE || !view.Tree.Describe(id, node))
                return E_INVALIDARG;
            return answer(view, id, node);
        });
    }

    // The node of the child: S_OK, or the error that answers the call.
    HRESULT Find(const VARIANT& child, TAccNodeId& id) const
    {
        // Goes through Answer for its checks and keeps only the node id, for methods that then
        // change something through a separate call on the window.
        return Answer(child, [&](const TAccView&, TAccNodeId node, const TAccNode&) {
            id = node;
            return S_OK;
        });
    }

    // Answers with a number taken from the child's description.
    template <class F>
    HRESULT AnswerNumber(const VARIANT& child, VARIANT* out, F value) const
    {
        // Marked empty first, so a failed call hands back no number. The type is set to VT_I4
        // together with the value.
        out->vt = VT_EMPTY;
        return Answer(child, [&](const TAccView&, TAccNodeId, const TAccNode& node) {
            out->vt = VT_I4;
            out->lVal = value(node);
            return S_OK;
        });
    }

    // Shared, so the TAccWindow stays alive as long as a client holds this object, even after the
    // window itself has gone.
    const std::shared_ptr<TAccWindow> FWindow;
    const TComFunctions& FCom;
    const TMsaaFunctions& FMsaa;
};

} // namespace

// The new object starts with a count of one, which belongs to the caller, who must call Release in
// the end.
IAccessible* NewMsaaObject(std::shared_ptr<TAccWindow> window, const TComFunctions& com, const TMsaaFunctions& msaa)
{
    return new TMsaaObject(std::move(window), com, msaa);
}

} // namespace Fw
