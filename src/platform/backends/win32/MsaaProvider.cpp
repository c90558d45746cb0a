#include "backends/win32/MsaaProvider.h"

#include <windows.h>
#include <oleacc.h>
#include <uiautomationcore.h>
// After the system's headers, which they use.
#include "backends/win32/AccWindow.h"
#include "backends/win32/AccessibilityLibraries.h"
#include "backends/win32/MsaaObject.h"
#include "backends/win32/MtaThread.h"

#include <utility>

namespace Fw {

namespace {

// Windows 8's event for a changed live region; older headers lack it.
constexpr DWORD EVENT_LIVE_REGION_CHANGED = 0x8019;

} // namespace

TMsaaProvider::TMsaaProvider(std::shared_ptr<TAccWindow> window) : FWindow(std::move(window)) {}

TMsaaProvider::~TMsaaProvider()
{
    if (FObject == nullptr)
        return;
    // Clients that still hold the object are cut off where it was marshaled.
    FApartment->Run([this] { ComFunctions()->CoDisconnectObject(FObject, 0); });
    FObject->Release();
}

IAccessible* TMsaaProvider::RootObject()
{
    if (FObject == nullptr) {
        const TComFunctions* com = ComFunctions();
        const TMsaaFunctions* msaa = MsaaFunctions();
        if (com == nullptr || msaa == nullptr || !FWindow->Open())
            return nullptr;
        auto apartment = std::make_unique<TMtaThread>(*com);
        if (!apartment->Joined())
            return nullptr;
        FApartment = std::move(apartment);
        FObject = NewMsaaObject(FWindow, *com, *msaa);
    }
    FObject->AddRef();
    return FObject;
}

std::intptr_t TMsaaProvider::ObjectFor(std::uintptr_t wParam, std::intptr_t objectId)
{
    if (static_cast<LONG>(objectId) != OBJID_CLIENT)
        return 0;
    IAccessible* object = RootObject();
    if (object == nullptr)
        return 0;
    LRESULT answer = 0;
    FApartment->Run([&] { answer = MsaaFunctions()->LresultFromObject(__uuidof(IAccessible), wParam, object); });
    object->Release();
    return answer;
}

void TMsaaProvider::Notify(const TAccEvent& event)
{
    // Called once a client of either kind has been answered: WinEvents cost nothing while no one
    // listens, and UI Automation's clients follow them too.
    const HWND window = FWindow->Handle();
    switch (event.Kind) {
    case TAccEvent::TKind::NameChanged:
        FWindow->Read(S_OK, [&](const TAccView& view) {
            const LONG child = MsaaChildOf(view.Tree, event.Node);
            if (child < 0)
                return S_OK;
            NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, window, OBJID_CLIENT, child);
            TAccNode node;
            if (view.Tree.Describe(event.Node, node) && node.Live != TAccLiveSetting::Off)
                NotifyWinEvent(EVENT_LIVE_REGION_CHANGED, window, OBJID_CLIENT, child);
            return S_OK;
        });
        break;
    case TAccEvent::TKind::FocusChanged:  // FocusMoved's
        break;
    case TAccEvent::TKind::BusyChanged:
        NotifyWinEvent(EVENT_OBJECT_STATECHANGE, window, OBJID_CLIENT, CHILDID_SELF);
        break;
    case TAccEvent::TKind::Announcement:
        // MSAA has no event for it: its live regions have been told of their changes already.
        break;
    }
}

void TMsaaProvider::FocusMoved(TAccNodeId node)
{
    FWindow->Read(S_OK, [&](const TAccView& view) {
        if (const LONG child = MsaaChildOf(view.Tree, node); child >= 0)
            NotifyWinEvent(EVENT_OBJECT_FOCUS, FWindow->Handle(), OBJID_CLIENT, child);
        return S_OK;
    });
}

} // namespace Fw
