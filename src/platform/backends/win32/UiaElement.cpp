/*
 * Answers UI Automation's calls about one node of a window's accessibility tree. An element keeps
 * the shared window and a node id; questions about the tree run as lambdas inside FWindow->Read,
 * many of them through Answer, which describes the node anew each time and reports one that has
 * gone as not available. Navigation, hit testing and the focus query make a new element for the
 * node they find. What changes something goes other ways: SetFocus through Act, Invoke through
 * RequestAction.
 */
#include <windows.h>
#include <ole2.h>
#include <oleacc.h>
// Not uiautomation.h: its API header names a parameter "new" and cannot be read as C++.
#include <uiautomationclient.h>
#include <uiautomationcore.h>
// After the system's headers, which they use.
#include "backends/win32/AccessibilityLibraries.h"
#include "backends/win32/ComObject.h"
#include "backends/win32/UiaDefinitions.h"
#include "backends/win32/UiaElement.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace Fw {

namespace {

CONTROLTYPEID ControlTypeOf(TAccRole role)
{
    switch (role) {
    case TAccRole::Frame: return UIA_WINDOW_CONTROL_TYPE;
    case TAccRole::PushButton: return UIA_BUTTON_CONTROL_TYPE;
    case TAccRole::Label: return UIA_TEXT_CONTROL_TYPE;
    case TAccRole::Image: return UIA_IMAGE_CONTROL_TYPE;
    case TAccRole::Alert: return UIA_WINDOW_CONTROL_TYPE;
    }
    // The switch has no default, so a compiler that checks enum switches can point out a role
    // added without a type; a value matching no case ends here as a window.
    return UIA_WINDOW_CONTROL_TYPE;
}

// One object serves as all four interfaces, whichever node it stands for; QueryInterface decides
// from the node which of them a client may have. Two elements made for one node are separate
// objects, and clients match them by runtime id, not by pointer.
class TUiaElement final : public TComObject<IRawElementProviderSimple, IRawElementProviderFragment,
                                            IRawElementProviderFragmentRoot, IUiaInvokeProvider> {
public:
    TUiaElement(std::shared_ptr<TAccWindow> window, const TComFunctions& com, const TUiaFunctions& uia, TAccNodeId node)
        : FWindow(std::move(window)), FCom(com), FUia(uia), FNode(node)
    {
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        // COM tells objects apart by their IUnknown pointer, so that request has to give the same
        // base every time; several bases could supply one, and the first is chosen. The casts
        // matter, as each base has its own address within the object.
        if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(IRawElementProviderSimple)))
            *object = static_cast<IRawElementProviderSimple*>(this);
        else if (IsEqualIID(iid, __uuidof(IRawElementProviderFragment)))
            *object = static_cast<IRawElementProviderFragment*>(this);
        else if (IsEqualIID(iid, __uuidof(IRawElementProviderFragmentRoot)) && FNode == ACC_ROOT)
            *object = static_cast<IRawElementProviderFragmentRoot*>(this);
        else if (IsEqualIID(iid, IID_UIA_INVOKE_PROVIDER) && Invokable())
            *object = static_cast<IUiaInvokeProvider*>(this);
        if (*object == nullptr)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    // IRawElementProviderSimple
    HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* options) override
    {
        // Not COM's threading: carried by COM to the UI thread, a call deadlocks Wine's library
        // while it waits there for one of its own threads. TAccWindow takes calls there itself.
        *options = ProviderOptions_ServerSideProvider;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID pattern, IUnknown** provider) override
    {
        *provider = nullptr;
        return FWindow->Read(UIA_ELEMENT_NOT_AVAILABLE, [&](const TAccView& view) {
            TAccNode node;
            if (!view.Tree.Describe(FNode, node))
                return UIA_ELEMENT_NOT_AVAILABLE;
            // One action of whatever kind is enough. For other patterns, or a node without
            // actions, the provider stays null with S_OK, which tells UI Automation that the
            // pattern is not supported.
            if (pattern == UIA_InvokePatternId && !node.Actions.empty()) {
                *provider = static_cast<IUiaInvokeProvider*>(this);
                AddRef();
            }
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT* value) override
    {
        // Stays empty for a property the switch does not list, which UI Automation reads as not
        // supported here, and for a node that has gone.
        value->vt = VT_EMPTY;
        return Answer([&](const TAccView&, const TAccNode& node) {
            const auto number = [value](LONG n) {
                value->vt = VT_I4;
                value->lVal = n;
            };
            // VARIANT_TRUE is -1, not 1, so the bool cannot be stored as it is.
            const auto flag = [value](bool on) {
                value->vt = VT_BOOL;
                value->boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
            };
            // The string passes to the caller, who frees it when clearing the VARIANT.
            const auto text = [this, value](const std::string& s) {
                value->vt = VT_BSTR;
                value->bstrVal = FCom.Text(s);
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
            // Goes out as a bare number, so TAccLiveSetting's values have to equal UI Automation's
            // own: off 0, polite 1, assertive 2.
            case UIA_LiveSettingPropertyId: number(static_cast<LONG>(node.Live)); break;
            // While the node is not busy the value stays empty; there is no text for an idle
            // window.
            case UIA_ItemStatusPropertyId:
                if (node.States & asBusy)
                    text(UIA_BUSY_STATUS);
                break;
            default: break;
            }
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** host) override
    {
        *host = nullptr;
        return FWindow->Read(UIA_ELEMENT_NOT_AVAILABLE, [&](const TAccView& view) {
            // The window's own element (its frame, its title) comes from the system; the
            // controls are ours alone.
            return FNode == ACC_ROOT ? FUia.UiaHostProviderFromHwnd(view.Window, host) : S_OK;
        });
    }

    // IRawElementProviderFragment
    HRESULT STDMETHODCALLTYPE Navigate(NavigateDirection direction, IRawElementProviderFragment** found) override
    {
        *found = nullptr;
        // With children 4, 7 and 9 under one parent, element 7 answers 9 for the next sibling and
        // 4 for the previous; element 9 has no next, and the parent's first and last children are
        // 4 and 9.
        return Answer([&](const TAccView& view, const TAccNode& node) {
            TAccNodeId target = ACC_NO_NODE;
            if (direction == NavigateDirection_Parent) {
                target = node.Parent;
            } else if (direction == NavigateDirection_FirstChild || direction == NavigateDirection_LastChild) {
                const auto children = view.Tree.Children(FNode);
                if (!children.empty())
                    target = direction == NavigateDirection_FirstChild ? children.front() : children.back();
            } else if (node.Parent != ACC_NO_NODE) {
                const auto siblings = view.Tree.Children(node.Parent);
                const auto at = std::find(siblings.begin(), siblings.end(), FNode);
                // Guards the steps below: at + 1 and at - 1 are valid only from a position inside
                // the list.
                if (at != siblings.end()) {
                    if (direction == NavigateDirection_NextSibling && at + 1 != siblings.end())
                        target = *(at + 1);
                    else if (direction == NavigateDirection_PreviousSibling && at != siblings.begin())
                        target = *(at - 1);
                }
            }
            // No neighbour in that direction is an ordinary answer: null with S_OK, not an error.
            if (target != ACC_NO_NODE)
                *found = Element(target);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** id) override
    {
        *id = nullptr;
        return Answer([&](const TAccView&, const TAccNode&) {
            // The window's element takes the id of its window from the host.
            if (FNode == ACC_ROOT)
                return S_OK;
            SAFEARRAY* array = FCom.SafeArrayCreateVector(VT_I4, 0, 2);
            if (array == nullptr)
                return E_OUTOFMEMORY;
            // The leading constant asks UI Automation to put the window's own id in front, so the
            // node id need only be unique within its window. Node 7 gives {3, 7}.
            const LONG parts[] = {UIA_APPEND_RUNTIME_ID, static_cast<LONG>(FNode)};
            // SafeArrayPutElement copies the number it is pointed to, so the const_cast changes
            // nothing and the local array may go out of scope.
            for (LONG i = 0; i < 2; ++i)
                FCom.SafeArrayPutElement(array, &i, const_cast<LONG*>(&parts[i]));
            *id = array;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE get_BoundingRectangle(UiaRect* rect) override
    {
        *rect = {};
        return Answer([&](const TAccView& view, const TAccNode& node) {
            // A node that is not visible keeps the all-zero rectangle set above, UI Automation's
            // form for an element with nothing on screen.
            if (!(node.States & asVisible))
                return S_OK;
            const TScreenRect screen = view.ScreenRect(node.Bounds);
            *rect = {static_cast<double>(screen.Left), static_cast<double>(screen.Top),
                     static_cast<double>(screen.Width), static_cast<double>(screen.Height)};
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** roots) override
    {
        *roots = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetFocus() override
    {
        return FWindow->Act(UIA_ELEMENT_NOT_AVAILABLE, [&](IAccessibleTree& tree) {
            // The tree is asked first: if it refuses the node, the window does not take the
            // keyboard focus either. The window's own element has no node to ask for and only
            // focuses the window. The call below needs its ::, or it would name this method.
            if (FNode != ACC_ROOT && !tree.RequestFocus(FNode))
                return UIA_INVALID_OPERATION;
            ::SetFocus(FWindow->Handle());
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** root) override
    {
        *root = nullptr;
        // Uses Read rather than Answer, so the root can be had even from an element whose own node
        // has gone.
        return FWindow->Read(UIA_ELEMENT_NOT_AVAILABLE, [&](const TAccView&) {
            *root = Element(ACC_ROOT);
            return S_OK;
        });
    }

    // IRawElementProviderFragmentRoot, on the window's element only
    HRESULT STDMETHODCALLTYPE ElementProviderFromPoint(double x, double y, IRawElementProviderFragment** found) override
    {
        *found = nullptr;
        return FWindow->Read(UIA_ELEMENT_NOT_AVAILABLE, [&](const TAccView& view) {
            // Floor, not a plain cast, because screen coordinates are negative left of or above
            // the primary monitor: -0.5 belongs to pixel -1, while a cast would give 0.
            const TAccNodeId node =
                view.NodeAtScreen(static_cast<LONG>(std::floor(x)), static_cast<LONG>(std::floor(y)));
            if (node != ACC_NO_NODE)
                *found = Element(node);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE GetFocus(IRawElementProviderFragment** found) override
    {
        *found = nullptr;
        return FWindow->Read(UIA_ELEMENT_NOT_AVAILABLE, [&](const TAccView& view) {
            if (const TAccNodeId node = view.Tree.FocusedNode(); node != ACC_NO_NODE)
                *found = Element(node);
            return S_OK;
        });
    }

    // IUiaInvokeProvider
    HRESULT STDMETHODCALLTYPE Invoke() override
    {
        return FWindow->RequestAction(FNode, UIA_INVALID_OPERATION, UIA_ELEMENT_NOT_AVAILABLE);
    }

private:
    // Private, so that outside code cannot delete an element and has to release its reference
    // instead.
    ~TUiaElement() override = default;

    // Answers with `answer(view, node)` for this element's node; not available where it has gone.
    template <class F>
    HRESULT Answer(F answer) const
    {
        return FWindow->Read(UIA_ELEMENT_NOT_AVAILABLE, [&](const TAccView& view) {
            TAccNode node;
            // The node is described in the same Read that runs the answer, so both work from one
            // view of the tree.
            if (!view.Tree.Describe(FNode, node))
                return UIA_ELEMENT_NOT_AVAILABLE;
            return answer(view, node);
        });
    }

    [[nodiscard]] bool Invokable() const
    {
        // S_FALSE is a success code too, so the result is compared with S_OK itself. A node that
        // has gone gives an error and so counts as not invokable, which makes QueryInterface
        // answer E_NOINTERFACE.
        const auto hasAction = [](const TAccView&, const TAccNode& node) { return node.Actions.empty() ? S_FALSE : S_OK; };
        return Answer(hasAction) == S_OK;
    }

    // Another element of the same window (a new reference).
    [[nodiscard]] TUiaElement* Element(TAccNodeId node) const { return new TUiaElement(FWindow, FCom, FUia, node); }

    const std::shared_ptr<TAccWindow> FWindow;
    // Both tables are held by reference and handed on to each element made from this one, so they
    // have to outlive every element a client still holds.
    const TComFunctions& FCom;
    const TUiaFunctions& FUia;
    const TAccNodeId FNode;
};

} // namespace

IRawElementProviderSimple* NewUiaElement(std::shared_ptr<TAccWindow> window, const TComFunctions& com,
                                         const TUiaFunctions& uia, TAccNodeId node)
{
    // The id is not checked here: an element for a node that does not exist is made all the same,
    // and its answers then say that it is not available.
    return new TUiaElement(std::move(window), com, uia, node);
}

} // namespace Fw
