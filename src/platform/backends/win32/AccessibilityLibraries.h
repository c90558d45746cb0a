#pragma once

// Included only by this folder's .cpp files, after <windows.h>, <oleacc.h> and UI Automation's
// headers.

#include <string>

namespace Fw {

// The functions of COM and OLE automation that the accessibility code calls.
struct TComFunctions {
    decltype(&CoInitializeEx) CoInitializeEx = nullptr;
    decltype(&CoUninitialize) CoUninitialize = nullptr;
    decltype(&CoDisconnectObject) CoDisconnectObject = nullptr;
    decltype(&SysAllocStringLen) SysAllocStringLen = nullptr;
    decltype(&SysFreeString) SysFreeString = nullptr;
    decltype(&SafeArrayCreateVector) SafeArrayCreateVector = nullptr;
    decltype(&SafeArrayPutElement) SafeArrayPutElement = nullptr;

    // `text` (UTF-8) as a new BSTR, for the caller to hand on or free.
    [[nodiscard]] BSTR Text(const std::string& text) const;
    // Joins this thread to an apartment of `model` (COINIT_…), or finds it in one already; false
    // where COM refuses.
    [[nodiscard]] bool JoinApartment(DWORD model) const;
};

// Microsoft Active Accessibility's.
struct TMsaaFunctions {
    decltype(&LresultFromObject) LresultFromObject = nullptr;
    decltype(&CreateStdAccessibleObject) CreateStdAccessibleObject = nullptr;
};

// UI Automation's, declared here: MinGW's header for them cannot be read as C++.
struct TUiaFunctions {
    LRESULT(WINAPI* UiaReturnRawElementProvider)(HWND, WPARAM, LPARAM, IRawElementProviderSimple*) = nullptr;
    HRESULT(WINAPI* UiaHostProviderFromHwnd)(HWND, IRawElementProviderSimple**) = nullptr;
    HRESULT(WINAPI* UiaRaiseAutomationPropertyChangedEvent)(IRawElementProviderSimple*, PROPERTYID, VARIANT,
                                                            VARIANT) = nullptr;
    HRESULT(WINAPI* UiaRaiseAutomationEvent)(IRawElementProviderSimple*, EVENTID) = nullptr;
    // Windows 7, 8 and 10 (version 1709) respectively: null where the system lacks them, and the
    // program does without.
    BOOL(WINAPI* UiaClientsAreListening)() = nullptr;
    HRESULT(WINAPI* UiaDisconnectProvider)(IRawElementProviderSimple*) = nullptr;
    HRESULT(WINAPI* UiaRaiseNotificationEvent)(IRawElementProviderSimple*, int kind, int processing, BSTR text,
                                               BSTR activity) = nullptr;
};

// Each set is looked up in its libraries on the first call, never at start; nullptr where the
// system lacks a library or a function that is not marked optional.
[[nodiscard]] const TComFunctions* ComFunctions();
[[nodiscard]] const TMsaaFunctions* MsaaFunctions();
[[nodiscard]] const TUiaFunctions* UiaFunctions();

} // namespace Fw
