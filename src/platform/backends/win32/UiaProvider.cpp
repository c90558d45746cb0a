#include "backends/win32/UiaProvider.h"

#include "core/WinText.h"

#include <windows.h>
#include <ole2.h>
// Not uiautomation.h: its API header names a parameter "new" and cannot be read as C++.
#include <uiautomationclient.h>
#include <uiautomationcore.h>
// After the system's headers, which it uses.
#include "backends/win32/ComObject.h"
#include "backends/win32/LoadFunction.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Fw {

namespace {

// What MinGW's UI Automation headers leave out, or declare in a header C++ cannot read.
constexpr LONG UIA_ROOT_OBJECT_ID = -25;
constexpr int UIA_APPEND_RUNTIME_ID = 3;
constexpr CONTROLTYPEID BUTTON_CONTROL_TYPE = 50000;
constexpr CONTROLTYPEID IMAGE_CONTROL_TYPE = 50006;
constexpr CONTROLTYPEID TEXT_CONTROL_TYPE = 50020;
constexpr CONTROLTYPEID WINDOW_CONTROL_TYPE = 50032;
constexpr EVENTID FOCUS_CHANGED_EVENT = 20005;
constexpr EVENTID LIVE_REGION_CHANGED_EVENT = 20024;
constexpr HRESULT ELEMENT_NOT_AVAILABLE = static_cast<HRESULT>(0x80040201);
constexpr HRESULT ELEMENT_NOT_ENABLED = static_cast<HRESULT>(0x80040200);
constexpr HRESULT INVALID_OPERATION = static_cast<HRESULT>(0x80131509);

// The Invoke control pattern's interface, which MinGW's headers do not declare.
struct IUiaInvokeProvider : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke() = 0;
};
constexpr IID IID_INVOKE_PROVIDER = {0x54fcb24b, 0xe18e, 0x47a2, {0xb4, 0xd3, 0xec, 0xcb, 0xe7, 0x75, 0x99, 0xa2}};

// The functions of COM, OLE automation and UI Automation, looked up when the first client asks.
struct TUiaFunctions {
    decltype(&CoInitializeEx) CoInitializeEx = nullptr;
    decltype(&SysAllocStringLen) SysAllocStringLen = nullptr;
    decltype(&SysFreeString) SysFreeString = nullptr;
    decltype(&SafeArrayCreateVector) SafeArrayCreateVector = nullptr;
    decltype(&SafeArrayPutElement) SafeArrayPutElement = nullptr;
    LRESULT(WINAPI* UiaReturnRawElementProvider)(HWND, WPARAM, LPARAM, IRawElementProviderSimple*) = nullptr;
    HRESULT(WINAPI* UiaHostProviderFromHwnd)(HWND, IRawElementProviderSimple**) = nullptr;
    HRESULT(WINAPI* UiaRaiseAutomationPropertyChangedEvent)(IRawElementProviderSimple*, PROPERTYID, VARIANT, VARIANT) = nullptr;
    HRESULT(WINAPI* UiaRaiseAutomationEvent)(IRawElementProviderSimple*, EVENTID) = nullptr;
    // Windows 7 and 8 respectively; the program does without them where they are missing.
    BOOL(WINAPI* UiaClientsAreListening)() = nullptr;
    HRESULT(WINAPI* UiaDisconnectProvider)(IRawElementProviderSimple*) = nullptr;

    static const TUiaFunctions* Load()
    {
        static const TUiaFunctions functions = [] {
            TUiaFunctions f;
            const HMODULE ole32 = LoadLibraryW(L"ole32.dll");
            const HMODULE oleaut32 = LoadLibraryW(L"oleaut32.dll");
            const HMODULE uia = LoadLibraryW(L"uiautomationcore.dll");
            if (ole32 == nullptr || oleaut32 == nullptr || uia == nullptr)
                return f;
            LoadFunction(ole32, "CoInitializeEx", f.CoInitializeEx);
            LoadFunction(oleaut32, "SysAllocStringLen", f.SysAllocStringLen);
            LoadFunction(oleaut32, "SysFreeString", f.SysFreeString);
            LoadFunction(oleaut32, "SafeArrayCreateVector", f.SafeArrayCreateVector);
            LoadFunction(oleaut32, "SafeArrayPutElement", f.SafeArrayPutElement);
            LoadFunction(uia, "UiaReturnRawElementProvider", f.UiaReturnRawElementProvider);
            LoadFunction(uia, "UiaHostProviderFromHwnd", f.UiaHostProviderFromHwnd);
            LoadFunction(uia, "UiaRaiseAutomationPropertyChangedEvent", f.UiaRaiseAutomationPropertyChangedEvent);
            LoadFunction(uia, "UiaRaiseAutomationEvent", f.UiaRaiseAutomationEvent);
            LoadFunction(uia, "UiaClientsAreListening", f.UiaClientsAreListening);
            LoadFunction(uia, "UiaDisconnectProvider", f.UiaDisconnectProvider);
            return f;
        }();
        const bool complete = functions.CoInitializeEx && functions.SysAllocStringLen && functions.SysFreeString
                              && functions.SafeArrayCreateVector && functions.SafeArrayPutElement
                              && functions.UiaReturnRawElementProvider && functions.UiaHostProviderFromHwnd
                              && functions.UiaRaiseAutomationPropertyChangedEvent && functions.UiaRaiseAutomationEvent;
        return complete ? &functions : nullptr;
    }

    [[nodiscard]] BSTR Text(const std::string& text) const
    {
        const std::wstring wide = Utf8ToWide(text);
        return SysAllocStringLen(wide.c_str(), static_cast<UINT>(wide.size()));
    }
};

CONTROLTYPEID ControlTypeOf(TAccRole role)
{
    switch (role) {
    case TAccRole::Frame: return WINDOW_CONTROL_TYPE;
    case TAccRole::PushButton: return BUTTON_CONTROL_TYPE;
    case TAccRole::Label: return TEXT_CONTROL_TYPE;
    case TAccRole::Image: return IMAGE_CONTROL_TYPE;
    case TAccRole::Alert: return WINDOW_CONTROL_TYPE;
    }
    return WINDOW_CONTROL_TYPE;
}

// A message-only window of the UI thread that runs, when sent CALL_MESSAGE, the function its
// lParam points to.
constexpr UINT CALL_MESSAGE = WM_APP;

LRESULT CALLBACK RunCall(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != CALL_MESSAGE)
        return DefWindowProcW(wnd, message, wParam, lParam);
    (*reinterpret_cast<const std::function<void()>*>(lParam))();
    return 0;
}

HWND CreateCallWindow()
{
    static const ATOM windowClass = [] {
        WNDCLASSW c{};
        c.lpfnWndProc = &RunCall;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = L"TarrowbyUiaCalls";
        return RegisterClassW(&c);
    }();
    return CreateWindowExW(0, MAKEINTATOM(windowClass), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// What every element of a window shares. The window's provider clears Tree when it goes; elements
// that clients still hold then answer that they are gone.
struct TUiaContext {
    HWND Window = nullptr;
    DWORD UiThread = 0;
    HWND CallWindow = nullptr;
    IAccessibleTree* Tree = nullptr;
    const float* Scale = nullptr;
    const TUiaFunctions* Api = nullptr;
    unsigned RunActionsMessage = 0;
};

// One node of the window's tree as a UI Automation element. Nothing of the node is kept but its
// id: every answer asks the tree. The window's element is also the fragment root; an element with
// an action also offers the Invoke pattern.
class TUiaElement final : public TComObject<IRawElementProviderSimple, IRawElementProviderFragment,
                                            IRawElementProviderFragmentRoot, IUiaInvokeProvider> {
public:
    TUiaElement(std::shared_ptr<const TUiaContext> context, TAccNodeId node) : FContext(std::move(context)), FNode(node) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(IRawElementProviderSimple)))
            *object = static_cast<IRawElementProviderSimple*>(this);
        else if (IsEqualIID(iid, __uuidof(IRawElementProviderFragment)))
            *object = static_cast<IRawElementProviderFragment*>(this);
        else if (IsEqualIID(iid, __uuidof(IRawElementProviderFragmentRoot)) && FNode == ACC_ROOT)
            *object = static_cast<IRawElementProviderFragmentRoot*>(this);
        else if (IsEqualIID(iid, IID_INVOKE_PROVIDER)) {
            // Whether the node has an action now is the tree's to say.
            if (!OnUiThread())
                return OnUiThread([&] { return QueryInterface(iid, object); });
            if (Invokable())
                *object = static_cast<IUiaInvokeProvider*>(this);
        }
        if (*object == nullptr)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    // IRawElementProviderSimple
    HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* options) override
    {
        // Not COM's threading: carried by COM to the UI thread, a call deadlocks Wine's library
        // while it waits there for one of its own threads. Calls are taken to the UI thread here.
        *options = ProviderOptions_ServerSideProvider;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID pattern, IUnknown** provider) override
    {
        *provider = nullptr;
        if (!OnUiThread())
            return OnUiThread([&] { return GetPatternProvider(pattern, provider); });
        if (Tree() == nullptr)
            return ELEMENT_NOT_AVAILABLE;
        if (pattern == UIA_InvokePatternId && Invokable()) {
            *provider = static_cast<IUiaInvokeProvider*>(this);
            AddRef();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT* value) override
    {
        value->vt = VT_EMPTY;
        if (!OnUiThread())
            return OnUiThread([&] { return GetPropertyValue(property, value); });
        TAccNode node;
        if (!Describe(node))
            return ELEMENT_NOT_AVAILABLE;
        const auto number = [value](LONG n) {
            value->vt = VT_I4;
            value->lVal = n;
        };
        const auto flag = [value](bool on) {
            value->vt = VT_BOOL;
            value->boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
        };
        const auto text = [this, value](const std::string& s) {
            value->vt = VT_BSTR;
            value->bstrVal = FContext->Api->Text(s);
        };
        switch (property) {
        case UIA_ControlTypePropertyId: number(ControlTypeOf(node.Role)); break;
        case UIA_NamePropertyId: text(node.Name); break;
        case UIA_AutomationIdPropertyId: text(node.AutomationId); break;
        case UIA_IsEnabledPropertyId: flag(node.States & asEnabled); break;
        case UIA_HasKeyboardFocusPropertyId: flag(node.States & asFocused); break;
        case UIA_IsKeyboardFocusablePropertyId: flag(node.States & asFocusable); break;
        case UIA_IsOffscreenPropertyId: flag(!(node.States & asVisible)); break;
        case UIA_IsInvokePatternAvailablePropertyId: flag(!node.Actions.empty()); break;
        case UIA_LiveSettingPropertyId: number(static_cast<LONG>(node.Live)); break;
        default: break;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** host) override
    {
        *host = nullptr;
        if (!OnUiThread())
            return OnUiThread([&] { return get_HostRawElementProvider(host); });
        if (Tree() == nullptr)
            return ELEMENT_NOT_AVAILABLE;
        // The window's own element (its frame, its title) comes from the system; the controls
        // are ours alone.
        return FNode == ACC_ROOT ? FContext->Api->UiaHostProviderFromHwnd(FContext->Window, host) : S_OK;
    }

    // IRawElementProviderFragment
    HRESULT STDMETHODCALLTYPE Navigate(NavigateDirection direction, IRawElementProviderFragment** found) override
    {
        *found = nullptr;
        if (!OnUiThread())
            return OnUiThread([&] { return Navigate(direction, found); });
        IAccessibleTree* tree = Tree();
        TAccNode node;
        if (!Describe(node))
            return ELEMENT_NOT_AVAILABLE;
        TAccNodeId target = ACC_NO_NODE;
        if (direction == NavigateDirection_Parent) {
            target = node.Parent;
        } else if (direction == NavigateDirection_FirstChild || direction == NavigateDirection_LastChild) {
            const auto children = tree->Children(FNode);
            if (!children.empty())
                target = direction == NavigateDirection_FirstChild ? children.front() : children.back();
        } else if (node.Parent != ACC_NO_NODE) {
            const auto siblings = tree->Children(node.Parent);
            const auto at = std::find(siblings.begin(), siblings.end(), FNode);
            if (at != siblings.end()) {
                if (direction == NavigateDirection_NextSibling && at + 1 != siblings.end())
                    target = *(at + 1);
                else if (direction == NavigateDirection_PreviousSibling && at != siblings.begin())
                    target = *(at - 1);
            }
        }
        if (target != ACC_NO_NODE)
            *found = new TUiaElement(FContext, target);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** id) override
    {
        *id = nullptr;
        if (!OnUiThread())
            return OnUiThread([&] { return GetRuntimeId(id); });
        if (Tree() == nullptr)
            return ELEMENT_NOT_AVAILABLE;
        // The window's element takes the id of its window from the host.
        if (FNode == ACC_ROOT)
            return S_OK;
        const TUiaFunctions& api = *FContext->Api;
        SAFEARRAY* array = api.SafeArrayCreateVector(VT_I4, 0, 2);
        if (array == nullptr)
            return E_OUTOFMEMORY;
        const LONG parts[] = {UIA_APPEND_RUNTIME_ID, static_cast<LONG>(FNode)};
        for (LONG i = 0; i < 2; ++i)
            api.SafeArrayPutElement(array, &i, const_cast<LONG*>(&parts[i]));
        *id = array;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BoundingRectangle(UiaRect* rect) override
    {
        *rect = {};
        if (!OnUiThread())
            return OnUiThread([&] { return get_BoundingRectangle(rect); });
        TAccNode node;
        if (!Describe(node))
            return ELEMENT_NOT_AVAILABLE;
        if (!(node.States & asVisible))
            return S_OK;
        POINT origin{0, 0};
        ClientToScreen(FContext->Window, &origin);
        const float scale = *FContext->Scale;
        // Whole device pixels, as MSAA reports them, so that both agree on every control.
        const auto pixels = [scale](float dips) { return static_cast<double>(std::lround(dips * scale)); };
        rect->left = origin.x + pixels(node.Bounds.Left);
        rect->top = origin.y + pixels(node.Bounds.Top);
        rect->width = pixels(node.Bounds.Width());
        rect->height = pixels(node.Bounds.Height());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** roots) override
    {
        *roots = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetFocus() override
    {
        if (!OnUiThread())
            return OnUiThread([&] { return SetFocus(); });
        IAccessibleTree* tree = Tree();
        if (tree == nullptr)
            return ELEMENT_NOT_AVAILABLE;
        if (FNode != ACC_ROOT && !tree->RequestFocus(FNode))
            return INVALID_OPERATION;
        ::SetFocus(FContext->Window);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** root) override
    {
        *root = nullptr;
        if (!OnUiThread())
            return OnUiThread([&] { return get_FragmentRoot(root); });
        if (Tree() == nullptr)
            return ELEMENT_NOT_AVAILABLE;
        *root = new TUiaElement(FContext, ACC_ROOT);
        return S_OK;
    }

    // IRawElementProviderFragmentRoot, on the window's element only
    HRESULT STDMETHODCALLTYPE ElementProviderFromPoint(double x, double y, IRawElementProviderFragment** found) override
    {
        *found = nullptr;
        if (!OnUiThread())
            return OnUiThread([&] { return ElementProviderFromPoint(x, y, found); });
        IAccessibleTree* tree = Tree();
        if (tree == nullptr)
            return ELEMENT_NOT_AVAILABLE;
        POINT point{static_cast<LONG>(std::floor(x)), static_cast<LONG>(std::floor(y))};
        ScreenToClient(FContext->Window, &point);
        const float scale = *FContext->Scale;
        const TAccNodeId node = tree->NodeAt({static_cast<float>(point.x) / scale, static_cast<float>(point.y) / scale});
        if (node != ACC_NO_NODE)
            *found = new TUiaElement(FContext, node);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFocus(IRawElementProviderFragment** found) override
    {
        *found = nullptr;
        if (!OnUiThread())
            return OnUiThread([&] { return GetFocus(found); });
        IAccessibleTree* tree = Tree();
        if (tree == nullptr)
            return ELEMENT_NOT_AVAILABLE;
        if (const TAccNodeId node = tree->FocusedNode(); node != ACC_NO_NODE)
            *found = new TUiaElement(FContext, node);
        return S_OK;
    }

    // IUiaInvokeProvider
    HRESULT STDMETHODCALLTYPE Invoke() override
    {
        if (!OnUiThread())
            return OnUiThread([&] { return Invoke(); });
        TAccNode node;
        if (!Describe(node))
            return ELEMENT_NOT_AVAILABLE;
        if (!(node.States & asEnabled))
            return ELEMENT_NOT_ENABLED;
        // Answered now, done from the message loop: a run holds the UI thread for seconds.
        if (!Tree()->RequestAction(FNode, 0))
            return INVALID_OPERATION;
        PostMessageW(FContext->Window, FContext->RunActionsMessage, 0, 0);
        return S_OK;
    }

private:
    ~TUiaElement() = default;

    // Whether this is the UI thread, where the tree may be asked. Other threads are those of the
    // system's UI Automation, which calls a provider from threads of its own.
    [[nodiscard]] bool OnUiThread() const { return GetCurrentThreadId() == FContext->UiThread; }
    // Makes `call` on the UI thread and returns its answer. A message sent to the UI thread is
    // handled even while that thread waits in a SendMessage of its own, as the library's does when
    // it hands a new element to its threads; once the window has gone, nothing runs and the
    // element is no longer available.
    template <class F>
    HRESULT OnUiThread(F call) const
    {
        HRESULT result = ELEMENT_NOT_AVAILABLE;
        const std::function<void()> job = [&] { result = call(); };
        SendMessageW(FContext->CallWindow, CALL_MESSAGE, 0, reinterpret_cast<LPARAM>(&job));
        return result;
    }

    [[nodiscard]] IAccessibleTree* Tree() const { return FContext->Tree; }
    [[nodiscard]] bool Describe(TAccNode& node) const { return Tree() != nullptr && Tree()->Describe(FNode, node); }
    [[nodiscard]] bool Invokable() const
    {
        TAccNode node;
        return Describe(node) && !node.Actions.empty();
    }

    std::shared_ptr<const TUiaContext> FContext;
    TAccNodeId FNode;
};

} // namespace

class TUiaProvider::TImpl {
public:
    TImpl(HWND window, IAccessibleTree& tree, const float& scale, unsigned runActionsMessage)
        : FContext(std::make_shared<TUiaContext>())
    {
        FContext->Window = window;
        FContext->UiThread = GetCurrentThreadId();
        FContext->Tree = &tree;
        FContext->Scale = &scale;
        FContext->RunActionsMessage = runActionsMessage;
    }

    ~TImpl()
    {
        FContext->Tree = nullptr;
        if (FRoot == nullptr)
            return;
        DestroyWindow(FContext->CallWindow);
        const TUiaFunctions& api = *FContext->Api;
        if (api.UiaDisconnectProvider != nullptr)
            api.UiaDisconnectProvider(FRoot);
        // Lets the library drop what it holds for the window.
        api.UiaReturnRawElementProvider(FContext->Window, 0, 0, nullptr);
        FRoot->Release();
    }
    TImpl(const TImpl&) = delete;
    TImpl& operator=(const TImpl&) = delete;

    IRawElementProviderSimple* Root()
    {
        if (FRoot == nullptr) {
            const TUiaFunctions* api = TUiaFunctions::Load();
            if (api == nullptr)
                return nullptr;
            // The calls of other processes reach the UI thread through COM.
            const HRESULT com = api->CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            if (FAILED(com) && com != RPC_E_CHANGED_MODE)
                return nullptr;
            FContext->CallWindow = CreateCallWindow();
            if (FContext->CallWindow == nullptr)
                return nullptr;
            FContext->Api = api;
            if (!FTarget.Raised)
                FTarget = SystemTarget(*api);
            FRoot = new TUiaElement(FContext, ACC_ROOT);
        }
        FRoot->AddRef();
        return FRoot;
    }

    std::intptr_t ObjectFor(std::uintptr_t wParam, std::intptr_t objectId)
    {
        if (static_cast<LONG>(objectId) != UIA_ROOT_OBJECT_ID)
            return 0;
        IRawElementProviderSimple* root = Root();
        if (root == nullptr)
            return 0;
        const LRESULT answer = FContext->Api->UiaReturnRawElementProvider(FContext->Window, wParam, objectId, root);
        root->Release();
        return answer;
    }

    void Notify(const TAccEvent& event)
    {
        // Nobody has asked for the window, or nobody listens now.
        if (FRoot == nullptr || (FTarget.Listening && !FTarget.Listening()))
            return;
        if (event.Node == ACC_NO_NODE || event.Kind == TAccEvent::TKind::BusyChanged)
            return;
        TAccNode node;
        if (!FContext->Tree->Describe(event.Node, node))
            return;
        auto* element = new TUiaElement(FContext, event.Node);
        if (event.Kind == TAccEvent::TKind::NameChanged) {
            FTarget.PropertyChanged(element, UIA_NamePropertyId, event.OldName, node.Name);
            if (node.Live != TAccLiveSetting::Off)
                FTarget.Raised(element, LIVE_REGION_CHANGED_EVENT);
        } else if (event.Kind == TAccEvent::TKind::FocusChanged) {
            FTarget.Raised(element, FOCUS_CHANGED_EVENT);
        }
        element->Release();
    }

    void SendEventsTo(TEventTarget target) { FTarget = std::move(target); }

private:
    static TEventTarget SystemTarget(const TUiaFunctions& api)
    {
        TEventTarget target;
        if (api.UiaClientsAreListening != nullptr)
            target.Listening = [&api] { return api.UiaClientsAreListening() != FALSE; };
        target.PropertyChanged = [&api](IRawElementProviderSimple* element, int property, const std::string& oldValue,
                                        const std::string& newValue) {
            VARIANT before;
            VARIANT after;
            before.vt = after.vt = VT_BSTR;
            before.bstrVal = api.Text(oldValue);
            after.bstrVal = api.Text(newValue);
            api.UiaRaiseAutomationPropertyChangedEvent(element, property, before, after);
            api.SysFreeString(before.bstrVal);
            api.SysFreeString(after.bstrVal);
        };
        target.Raised = [&api](IRawElementProviderSimple* element, int event) {
            api.UiaRaiseAutomationEvent(element, event);
        };
        return target;
    }

    std::shared_ptr<TUiaContext> FContext;
    IRawElementProviderSimple* FRoot = nullptr;
    TEventTarget FTarget;
};

TUiaProvider::TUiaProvider(HWND window, IAccessibleTree& tree, const float& scale, unsigned runActionsMessage)
    : FImpl(std::make_unique<TImpl>(window, tree, scale, runActionsMessage))
{
}

TUiaProvider::~TUiaProvider() = default;

std::intptr_t TUiaProvider::ObjectFor(std::uintptr_t wParam, std::intptr_t objectId)
{
    return FImpl->ObjectFor(wParam, objectId);
}

IRawElementProviderSimple* TUiaProvider::RootElement() { return FImpl->Root(); }

void TUiaProvider::Notify(const TAccEvent& event) { FImpl->Notify(event); }

void TUiaProvider::SendEventsTo(TEventTarget target) { FImpl->SendEventsTo(std::move(target)); }

} // namespace Fw
