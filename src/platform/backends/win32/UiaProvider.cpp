/*
 * Builds a window's UI Automation root element on demand and turns tree changes into events on a
 * replaceable target. RootElement loads the libraries, joins COM and opens the window before it
 * creates FRoot; while FRoot is null, Listening is false and no event goes out. Notify raises name
 * and busy changes and gathers changed live regions in FChangedLive, which Announce empties into
 * one notification. FInHandler decides whether that happens at once or when the busy state ends.
 */
#include "backends/win32/UiaProvider.h"

#include <windows.h>
#include <ole2.h>
#include <oleacc.h>
// Not uiautomation.h: its API header names a parameter "new" and cannot be read as C++.
#include <uiautomationclient.h>
#include <uiautomationcore.h>
// After the system's headers, which they use.
#include "backends/win32/AccWindow.h"
#include "backends/win32/AccessibilityLibraries.h"
#include "backends/win32/UiaDefinitions.h"
#include "backends/win32/UiaElement.h"

#include <algorithm>
#include <utility>

namespace Fw {

namespace {

// The activity of the announcements of live regions: a screen reader may let a newer one of the
// same activity take the place of one it has not said yet.
constexpr char LIVE_REGION_ACTIVITY[] = "LiveRegionChanged";

// The lambdas hold references to both function tables, so the tables must outlive the target.
// Listening and Notified stay empty where the library lacks their function, and callers test them
// before use.
TUiaProvider::TEventTarget SystemTarget(const TComFunctions& com, const TUiaFunctions& uia)
{
    TUiaProvider::TEventTarget target;
    if (uia.UiaClientsAreListening != nullptr)
        target.Listening = [&uia] { return uia.UiaClientsAreListening() != FALSE; };
    target.PropertyChanged = [&com, &uia](IRawElementProviderSimple* element, int property, const std::string& oldValue,
                                          const std::string& newValue) {
        // Both strings are allocated here and stay ours: they are freed once the call has
        // returned.
        VARIANT before;
        VARIANT after;
        before.vt = after.vt = VT_BSTR;
        before.bstrVal = com.Text(oldValue);
        after.bstrVal = com.Text(newValue);
        uia.UiaRaiseAutomationPropertyChangedEvent(element, property, before, after);
        com.SysFreeString(before.bstrVal);
        com.SysFreeString(after.bstrVal);
    };
    target.Raised = [&uia](IRawElementProviderSimple* element, int event) {
        uia.UiaRaiseAutomationEvent(element, event);
    };
    if (uia.UiaRaiseNotificationEvent != nullptr)
        target.Notified = [&com, &uia](IRawElementProviderSimple* element, int kind, int processing,
                                       const std::string& text, const std::string& activity) {
            const BSTR said = com.Text(text);
            const BSTR activityId = com.Text(activity);
            uia.UiaRaiseNotificationEvent(element, kind, processing, said, activityId);
            com.SysFreeString(said);
            com.SysFreeString(activityId);
        };
    return target;
}

} // namespace

TUiaProvider::TUiaProvider(std::shared_ptr<TAccWindow> window) : FWindow(std::move(window)) {}

TUiaProvider::~TUiaProvider()
{
    // No root means that no element was handed out through this provider, so there is nothing to
    // disconnect.
    if (FRoot == nullptr)
        return;
    // Not checked for null: FRoot exists only after RootElement found the library.
    const TUiaFunctions& uia = *UiaFunctions();
    if (uia.UiaDisconnectProvider != nullptr)
        uia.UiaDisconnectProvider(FRoot);
    // Lets the library drop what it holds for the window.
    uia.UiaReturnRawElementProvider(FWindow->Handle(), 0, 0, nullptr);
    // Drops only the provider's own reference; a client's reference can keep the element alive
    // longer.
    FRoot->Release();
}

IRawElementProviderSimple* TUiaProvider::RootElement()
{
    if (FRoot == nullptr) {
        const TComFunctions* com = ComFunctions();
        const TUiaFunctions* uia = UiaFunctions();
        // The calls of other processes come to this process through COM.
        if (com == nullptr || uia == nullptr || !com->JoinApartment(COINIT_APARTMENTTHREADED) || !FWindow->Open())
            return nullptr;
        // A target set earlier through SendEventsTo stays, provided that its Raised is filled in.
        if (!FTarget.Raised)
            FTarget = SystemTarget(*com, *uia);
        FRoot = NewUiaElement(FWindow, *com, *uia, ACC_ROOT);
    }
    // FRoot keeps the first reference for the provider's lifetime; each caller gets another and
    // must release it.
    FRoot->AddRef();
    return FRoot;
}

std::intptr_t TUiaProvider::ObjectFor(std::uintptr_t wParam, std::intptr_t objectId)
{
    // The cast drops the upper half of a 64-bit value: 0xFFFFFFE7 arriving as 4294967271 becomes
    // -25, UiaRootObjectId.
    if (static_cast<LONG>(objectId) != UIA_ROOT_OBJECT_ID)
        return 0;
    IRawElementProviderSimple* root = RootElement();
    if (root == nullptr)
        return 0;
    const LRESULT answer = UiaFunctions()->UiaReturnRawElementProvider(FWindow->Handle(), wParam, objectId, root);
    // Gives back the reference that RootElement added, whatever the answer was.
    root->Release();
    return answer;
}

// A target without a Listening function counts as listening as soon as the root exists.
bool TUiaProvider::Listening() const { return FRoot != nullptr && (!FTarget.Listening || FTarget.Listening()); }

void TUiaProvider::Notify(const TAccEvent& event)
{
    // Recorded before the listening test, so that a client arriving in mid-handler still gets its
    // announcement at the end.
    if (event.Kind == TAccEvent::TKind::BusyChanged)
        FInHandler = event.On;
    // Nobody has asked for the window, or nobody listens now.
    if (!Listening()) {
        // Otherwise a later listener would hear about changes from before its time.
        FChangedLive.clear();
        return;
    }
    switch (event.Kind) {
    case TAccEvent::TKind::NameChanged:
        FWindow->Read(S_OK, [&](const TAccView& view) {
            TAccNode node;
            // The node may have left the tree since the event; then nothing is raised.
            if (!view.Tree.Describe(event.Node, node))
                return S_OK;
            IRawElementProviderSimple* element = NewUiaElement(FWindow, *ComFunctions(), *UiaFunctions(), event.Node);
            FTarget.PropertyChanged(element, UIA_NamePropertyId, event.OldName, node.Name);
            if (node.Live != TAccLiveSetting::Off) {
                FTarget.Raised(element, UIA_LIVE_REGION_CHANGED_EVENT);
                // Changes of nodes 7, 9 and 7 leave 7, 9: each region is said once, with the name
                // it has when Announce reads it.
                if (std::find(FChangedLive.begin(), FChangedLive.end(), event.Node) == FChangedLive.end())
                    FChangedLive.push_back(event.Node);
            }
            element->Release();
            return S_OK;
        });
        // Said at once; or, while a handler changes them, all together once it has ended.
        if (!FInHandler)
            Announce(false);
        break;
    case TAccEvent::TKind::FocusChanged:  // FocusMoved's
        break;
    case TAccEvent::TKind::BusyChanged:
        FTarget.PropertyChanged(FRoot, UIA_ItemStatusPropertyId, event.On ? "" : UIA_BUSY_STATUS,
                                event.On ? UIA_BUSY_STATUS : "");
        // FInHandler is already false here, and the regions gathered meanwhile are said after the
        // status change.
        if (!event.On)
            Announce(true);
        break;
    case TAccEvent::TKind::Announcement:
        // Raised above from the live regions' changes, as UI Automation's clients expect them.
        break;
    }
}

void TUiaProvider::FocusMoved(TAccNodeId node)
{
    if (node == ACC_NO_NODE || !Listening())
        return;
    IRawElementProviderSimple* element = NewUiaElement(FWindow, *ComFunctions(), *UiaFunctions(), node);
    FTarget.Raised(element, UIA_FOCUS_CHANGED_EVENT);
    element->Release();
}

void TUiaProvider::Announce(bool afterHandler)
{
    std::string text;
    bool assertive = false;
    FWindow->Read(S_OK, [&](const TAccView& view) {
        for (const TAccNodeId id : FChangedLive) {
            TAccNode node;
            if (!view.Tree.Describe(id, node) || node.Name.empty())
                continue;
            // "Saved" and "3 files" become one text of two lines; a single assertive region makes
            // the whole notification important.
            text += (text.empty() ? "" : "\n") + node.Name;
            assertive = assertive || node.Live == TAccLiveSetting::Assertive;
        }
        return S_OK;
    });
    // Emptied even when nothing can be said, so that old changes do not join the next
    // announcement.
    FChangedLive.clear();
    if (text.empty() || !FTarget.Notified)
        return;
    FTarget.Notified(FRoot, afterHandler ? UIA_NOTIFICATION_ACTION_COMPLETED : UIA_NOTIFICATION_OTHER,
                     assertive ? UIA_NOTIFICATION_IMPORTANT_ALL : UIA_NOTIFICATION_ALL, text, LIVE_REGION_ACTIVITY);
}

// Replaces the whole target. Raised and PropertyChanged are called without a test, so both must be
// set.
void TUiaProvider::SendEventsTo(TEventTarget target) { FTarget = std::move(target); }

} // namespace Fw
