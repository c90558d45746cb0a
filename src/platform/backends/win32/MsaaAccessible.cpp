/*
 * Answers MSAA clients for a window's client area and tells them of changes. The first request for
 * the client object loads the libraries, joins COM and creates one TMsaaObject, which later
 * requests reuse. That object holds a plain pointer back to TImpl and answers from the accessible
 * tree, turning child ids into tree nodes on each call. Notify goes the other way, turning tree
 * events into WinEvents, and stays silent until the object exists. When TImpl is destroyed it
 * first cuts the object's pointer, since clients may still hold references to it.
 */
#include "backends/win32/MsaaAccessible.h"

#include "core/WinText.h"

#include <windows.h>
#include <oleacc.h>
// After the system's headers, which it uses.
#include "backends/win32/ComObject.h"
#include "backends/win32/LoadFunction.h"

#include <cmath>
#include <string>
#include <vector>

namespace Fw {

namespace {

// Windows 8's event for a changed live region; older headers lack it.
constexpr DWORD EVENT_LIVE_REGION_CHANGED = 0x8019;

// The functions of COM and the accessibility library, looked up when the first client asks.
struct TOleFunctions {
    // These five are all required: Load gives out the table only when none of them is null.
    decltype(&CoInitializeEx) CoInitializeEx = nullptr;
    decltype(&CoDisconnectObject) CoDisconnectObject = nullptr;
    decltype(&SysAllocStringLen) SysAllocStringLen = nullptr;
    decltype(&LresultFromObject) LresultFromObject = nullptr;
    decltype(&CreateStdAccessibleObject) CreateStdAccessibleObject = nullptr;

    static const TOleFunctions* Load()
    {
        // Filled once, on the first call. A missing library or function is remembered too, so
        // later calls give nullptr again without another lookup.
        static const TOleFunctions functions = [] {
            TOleFunctions f;
            const HMODULE ole32 = LoadLibraryW(L"ole32.dll");
            const HMODULE oleaut32 = LoadLibraryW(L"oleaut32.dll");
            const HMODULE oleacc = LoadLibraryW(L"oleacc.dll");
            // One missing library makes the set useless, so the table is returned with its
            // pointers still null and fails the check below.
            if (ole32 == nullptr || oleaut32 == nullptr || oleacc == nullptr)
                return f;
            LoadFunction(ole32, "CoInitializeEx", f.CoInitializeEx);
            LoadFunction(ole32, "CoDisconnectObject", f.CoDisconnectObject);
            LoadFunction(oleaut32, "SysAllocStringLen", f.SysAllocStringLen);
            LoadFunction(oleacc, "LresultFromObject", f.LresultFromObject);
            LoadFunction(oleacc, "CreateStdAccessibleObject", f.CreateStdAccessibleObject);
            return f;
        }();
        const bool complete = functions.CoInitializeEx && functions.CoDisconnectObject && functions.SysAllocStringLen
                              && functions.LresultFromObject && functions.CreateStdAccessibleObject;
        return complete ? &functions : nullptr;
    }
};

// The switch has no default, so a compiler can warn when a new role is not handled. A value
// outside the enumeration falls through to the client role.
LONG RoleOf(TAccRole role)
{
    switch (role) {
    case TAccRole::Frame: return ROLE_SYSTEM_CLIENT;
    case TAccRole::PushButton: return ROLE_SYSTEM_PUSHBUTTON;
    case TAccRole::Label: return ROLE_SYSTEM_STATICTEXT;
    case TAccRole::Image: return ROLE_SYSTEM_GRAPHIC;
    case TAccRole::Alert: return ROLE_SYSTEM_ALERT;
    }
    return ROLE_SYSTEM_CLIENT;
}

// MSAA names the exceptions where the tree names the normal case, so visible and enabled are
// inverted and the other flags carry over. For example, visible, enabled, focusable and focused
// become FOCUSABLE and FOCUSED, while no flags at all become INVISIBLE and UNAVAILABLE.
LONG StatesOf(TAccStates states)
{
    LONG result = 0;
    if (!(states & asVisible))
        result |= STATE_SYSTEM_INVISIBLE;
    if (!(states & asEnabled))
        result |= STATE_SYSTEM_UNAVAILABLE;
    if (states & asFocusable)
        result |= STATE_SYSTEM_FOCUSABLE;
    if (states & asFocused)
        result |= STATE_SYSTEM_FOCUSED;
    if (states & asPressed)
        result |= STATE_SYSTEM_PRESSED;
    if (states & asBusy)
        result |= STATE_SYSTEM_BUSY;
    return result;
}

} // namespace

// The shared state of the window's client object and the object itself. The object may outlive
// the window in a client's hands: it then answers that it is gone.
class TMsaaClient::TImpl {
public:
    // The tree and the scale are kept by reference: both must outlive this object, and a changed
    // scale takes effect at the next call.
    TImpl(HWND window, IAccessibleTree& tree, const float& scale) : FWindow(window), FTree(tree), FScale(scale) {}
    ~TImpl();
    TImpl(const TImpl&) = delete;
    TImpl& operator=(const TImpl&) = delete;

    std::intptr_t ObjectFor(std::uintptr_t wParam, std::intptr_t objectId);
    void Notify(const TAccEvent& event);

    // Child ids: 0 is the client area itself, 1 to n its controls in reading order.
    TAccNodeId NodeOfChild(LONG child) const
    {
        // The list is fetched anew on each call, so a child id is a position in the present order
        // and not a lasting name for a control. With three controls, id 3 gives children[2] and id
        // 4 gives ACC_NO_NODE. Testing for at least 1 first keeps a negative id from turning into
        // a huge unsigned index.
        if (child == CHILDID_SELF)
            return ACC_ROOT;
        const auto children = FTree.Children(ACC_ROOT);
        return child >= 1 && static_cast<std::size_t>(child) <= children.size() ? children[static_cast<std::size_t>(child) - 1]
                                                                                : ACC_NO_NODE;
    }
    // The inverse of NodeOfChild: the control at index 0 gets id 1, because 0 stands for the
    // client area. A node that is not among the root's children gives -1, which is no valid child
    // id here.
    LONG ChildOfNode(TAccNodeId node) const
    {
        if (node == ACC_ROOT)
            return CHILDID_SELF;
        const auto children = FTree.Children(ACC_ROOT);
        for (std::size_t i = 0; i < children.size(); ++i)
            if (children[i] == node)
                return static_cast<LONG>(i + 1);
        return -1;
    }

    HWND FWindow;
    IAccessibleTree& FTree;
    const float& FScale;
    // Null until ObjectFor has loaded the functions. It is set before FObject is created, so code
    // that has found FObject can use it unchecked.
    const TOleFunctions* FOle = nullptr;
    // Null until a client has asked for the window. Once set, it holds the creator's reference,
    // which the destructor releases.
    class TMsaaObject* FObject = nullptr;
};

class TMsaaObject : public TComObject<IAccessible> {
public:
    explicit TMsaaObject(TMsaaClient::TImpl& impl) : FImpl(&impl) {}

    // After this the object must not touch the window, the tree or the function table, all of
    // which it reaches through FImpl.
    void Disconnect() { FImpl = nullptr; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        // The three interfaces form one inheritance chain, so a single pointer serves them all,
        // and asking for IUnknown gives the same address each time, as COM's identity rule
        // demands.
        if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(IDispatch))
            || IsEqualIID(iid, __uuidof(IAccessible))) {
            *object = static_cast<IAccessible*>(this);
            // The returned pointer carries a reference that the client has to release.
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
        if (FImpl == nullptr)
            return E_FAIL;
        // The parent is the system's own object for the whole window, from which a client can go
        // on to the frame and what lies around the client area.
        return FImpl->FOle->CreateStdAccessibleObject(FImpl->FWindow, OBJID_WINDOW, __uuidof(IDispatch),
                                                       reinterpret_cast<void**>(parent));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override
    {
        if (FImpl == nullptr)
            return E_FAIL;
        *count = static_cast<LONG>(FImpl->FTree.Children(ACC_ROOT).size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override
    {
        *object = nullptr;
        // The description is fetched only to tell a valid child id from a bad one; S_FALSE with a
        // null object sends the client back to the parent with the child id.
        TAccNode node;
        return Describe(child, node) ? S_FALSE : E_INVALIDARG;  // the controls are simple elements
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override
    {
        TAccNode node;
        if (!Describe(child, node))
            return E_INVALIDARG;
        *name = Text(node.Name);
        return S_OK;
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
        return AnswerNumber(child, state, [](const TAccNode& node) {
            // A live region shows text for reading, so it gets the read-only state on top of those
            // taken from its flags.
            return StatesOf(node.States) | (node.Live != TAccLiveSetting::Off ? STATE_SYSTEM_READONLY : 0);
        });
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
        if (FImpl == nullptr)
            return E_FAIL;
        const TAccNodeId node = FImpl->FTree.FocusedNode();
        // The tree may have a focused node while another window has the keyboard, so both are
        // tested. GetFocus sees only the calling thread's windows, which fits because calls are
        // answered on the UI thread.
        if (node == ACC_NO_NODE || GetFocus() != FImpl->FWindow) {
            focus->vt = VT_EMPTY;
            return S_FALSE;
        }
        focus->vt = VT_I4;
        focus->lVal = FImpl->ChildOfNode(node);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override
    {
        selection->vt = VT_EMPTY;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override
    {
        TAccNode node;
        if (!Describe(child, node))
            return E_INVALIDARG;
        // A node without actions has no default action, which is S_FALSE and not an error. The
        // child id has been checked before, so a bad one still gives E_INVALIDARG.
        if (node.Actions.empty()) {
            *action = nullptr;
            return S_FALSE;
        }
        *action = Text("Press");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override
    {
        TAccNode node;
        if (!Describe(child, node))
            return E_INVALIDARG;
        // Taking the focus is the only selection supported; other flags are ignored, and without
        // this one nothing changes.
        if (!(flags & SELFLAG_TAKEFOCUS))
            return S_FALSE;
        // A successful Describe has also shown that FImpl is not null, so it is used here without
        // a test of its own.
        SetFocus(FImpl->FWindow);
        return FImpl->FTree.RequestFocus(FImpl->NodeOfChild(child.lVal)) ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override
    {
        TAccNode node;
        if (!Describe(child, node))
            return E_INVALIDARG;
        // The client area's corner in screen pixels, to which the scaled bounds are added. With
        // the origin at x 100 and a scale of 1.5, a control at 10 that is 33 wide gets left 115
        // and width 50, since 49.5 is rounded away from zero.
        POINT origin{0, 0};
        ClientToScreen(FImpl->FWindow, &origin);
        const float scale = FImpl->FScale;
        *left = origin.x + std::lround(node.Bounds.Left * scale);
        *top = origin.y + std::lround(node.Bounds.Top * scale);
        *width = std::lround(node.Bounds.Width() * scale);
        *height = std::lround(node.Bounds.Height() * scale);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG, VARIANT, VARIANT* end) override
    {
        end->vt = VT_EMPTY;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* hit) override
    {
        if (FImpl == nullptr)
            return E_FAIL;
        // The reverse of accLocation: screen pixels to client pixels, then divided by the scale
        // into the tree's units. With the origin at 100 and a scale of 1.5, screen x 115 becomes
        // 15 and then 10.
        POINT point{x, y};
        ScreenToClient(FImpl->FWindow, &point);
        const float scale = FImpl->FScale;
        const TAccNodeId node = FImpl->FTree.NodeAt({static_cast<float>(point.x) / scale, static_cast<float>(point.y) / scale});
        if (node == ACC_NO_NODE) {
            hit->vt = VT_EMPTY;
            return S_FALSE;
        }
        hit->vt = VT_I4;
        hit->lVal = FImpl->ChildOfNode(node);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override
    {
        TAccNode node;
        if (!Describe(child, node))
            return E_INVALIDARG;
        // Answered now, done from the message loop: a run holds the UI thread for seconds.
        if (!FImpl->FTree.RequestAction(FImpl->NodeOfChild(child.lVal), 0))
            return DISP_E_MEMBERNOTFOUND;
        // Posted, not sent, so this call returns before the action runs. The request is recorded
        // first, so it is there when the message arrives.
        PostMessageW(FImpl->FWindow, TMsaaClient::RUN_ACTIONS_MESSAGE, 0, 0);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    // Private, so the object can be destroyed only through Release, once the last reference is
    // gone.
    virtual ~TMsaaObject() = default;

    // The common gate for calls about a child. False covers a window that has gone, an id that is
    // not a VT_I4 and an id without a node, and the callers answer each of these with
    // E_INVALIDARG.
    bool Describe(const VARIANT& child, TAccNode& node) const
    {
        if (FImpl == nullptr || child.vt != VT_I4)
            return false;
        const TAccNodeId id = FImpl->NodeOfChild(child.lVal);
        return id != ACC_NO_NODE && FImpl->FTree.Describe(id, node);
    }

    // Answers with a number taken from the child's description.
    template <class F>
    HRESULT AnswerNumber(const VARIANT& child, VARIANT* out, F value) const
    {
        TAccNode node;
        if (!Describe(child, node))
            return E_INVALIDARG;
        out->vt = VT_I4;
        out->lVal = value(node);
        return S_OK;
    }

    // Needs a connected object: callers use it only after Describe has succeeded, which proves
    // that FImpl is set. The new BSTR belongs to the client.
    BSTR Text(const std::string& text) const
    {
        const std::wstring wide = Utf8ToWide(text);
        return FImpl->FOle->SysAllocStringLen(wide.c_str(), static_cast<UINT>(wide.size()));
    }

    // Not owned; null once the window's side has been destroyed.
    TMsaaClient::TImpl* FImpl;
};

TMsaaClient::TImpl::~TImpl()
{
    // The order matters. Disconnect comes first, so that a call arriving later finds a null
    // pointer and not a dying TImpl. CoDisconnectObject then cuts the connections of other
    // processes, and Release gives up the creator's reference, after which FObject may no longer
    // exist.
    if (FObject != nullptr) {
        FObject->Disconnect();
        FOle->CoDisconnectObject(FObject, 0);
        FObject->Release();
    }
}

std::intptr_t TMsaaClient::TImpl::ObjectFor(std::uintptr_t wParam, std::intptr_t objectId)
{
    // The id may arrive zero-extended in a 64-bit value, as 0xFFFFFFFC, where OBJID_CLIENT is -4.
    // Cutting it to a LONG makes the two compare equal.
    if (static_cast<LONG>(objectId) != OBJID_CLIENT)
        return 0;
    if (FObject == nullptr) {
        // FObject stays null on each failure below, so the next request comes through here again
        // and Notify keeps quiet.
        FOle = TOleFunctions::Load();
        if (FOle == nullptr)
            return 0;
        // The proxies that carry calls from other processes need COM on this thread.
        const HRESULT com = FOle->CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // A thread that already belongs to an apartment of another model is still usable, so that
        // result is let through.
        if (FAILED(com) && com != RPC_E_CHANGED_MODE)
            return 0;
        FObject = new TMsaaObject(*this);
    }
    // Makes the value that WM_GETOBJECT returns to the client. The reference held in FObject is
    // kept for later requests.
    return FOle->LresultFromObject(__uuidof(IAccessible), wParam, FObject);
}

void TMsaaClient::TImpl::Notify(const TAccEvent& event)
{
    // No MSAA client has asked for the window.
    if (FObject == nullptr)
        return;
    switch (event.Kind) {
    case TAccEvent::TKind::NameChanged: {
        const LONG child = ChildOfNode(event.Node);
        // A node that is not a direct child of the root has no id to report it under, so no event
        // is sent.
        if (child < 0)
            return;
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, FWindow, OBJID_CLIENT, child);
        TAccNode node;
        // A live region gets a second event after the name change, so that a client can read out
        // the new text without the focus being there.
        if (FTree.Describe(event.Node, node) && node.Live != TAccLiveSetting::Off)
            NotifyWinEvent(EVENT_LIVE_REGION_CHANGED, FWindow, OBJID_CLIENT, child);
        break;
    }
    case TAccEvent::TKind::FocusChanged:
        // Reported only while this window has the keyboard, under the same condition as
        // get_accFocus, so that a client asking back gets a matching answer.
        if (event.Node != ACC_NO_NODE && GetFocus() == FWindow)
            NotifyWinEvent(EVENT_OBJECT_FOCUS, FWindow, OBJID_CLIENT, ChildOfNode(event.Node));
        break;
    case TAccEvent::TKind::BusyChanged:
        // Busy is reported for the client area as a whole, whatever node the event names.
        NotifyWinEvent(EVENT_OBJECT_STATECHANGE, FWindow, OBJID_CLIENT, CHILDID_SELF);
        break;
    case TAccEvent::TKind::Announcement:
        // MSAA has no event for it: its live regions have been told of their changes already.
        break;
    }
}

TMsaaClient::TMsaaClient(HWND window, IAccessibleTree& tree, const float& scale)
    : FImpl(std::make_unique<TImpl>(window, tree, scale))
{
}

// Defined here, where TImpl is a complete type, as the unique_ptr needs for deleting it.
TMsaaClient::~TMsaaClient() = default;

std::intptr_t TMsaaClient::ObjectFor(std::uintptr_t wParam, std::intptr_t objectId)
{
    return FImpl->ObjectFor(wParam, objectId);
}

void TMsaaClient::Notify(const TAccEvent& event) { FImpl->Notify(event); }

} // namespace Fw
