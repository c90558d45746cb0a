/*
 * Looks up system functions by name at run time, on first use. The three accessors work alike:
 * each pairs function names with the fields of its own static table, lets LoadAll write the
 * addresses through those pairs, then checks the required ones. A caller gets a table whose
 * required functions are all set, or nullptr, and must test for that before calling through it.
 */
#include "core/WinText.h"

#include <windows.h>
#include <oleacc.h>
// Not uiautomation.h: its API header names a parameter "new" and cannot be read as C++.
#include <uiautomationcore.h>
// After the system's headers, which they use.
#include "backends/win32/AccessibilityLibraries.h"
#include "backends/win32/LoadFunction.h"

#include <utility>

namespace Fw {

namespace {

// Looks up each named function of `library`; false where the library is missing.
template <class... TNamed>
bool LoadAll(const wchar_t* library, TNamed... named)
{
    // The module is not freed here, so the addresses taken from it stay valid.
    const HMODULE module = LoadLibraryW(library);
    if (module == nullptr)
        return false;
    (LoadFunction(module, named.first, named.second), ...);
    // True says only that the library was loaded: a function it lacks leaves a null pointer, which
    // the callers check for.
    return true;
}

// The pair holds a reference to the table's field, so LoadAll can take the pairs by value and
// still fill the table.
template <class F>
std::pair<const char*, F&> Named(const char* name, F& function)
{
    return {name, function};
}

} // namespace

BSTR TComFunctions::Text(const std::string& text) const
{
    // The length is passed on, so a null character inside the text does not cut the BSTR short.
    const std::wstring wide = Utf8ToWide(text);
    return SysAllocStringLen(wide.c_str(), static_cast<UINT>(wide.size()));
}

bool TComFunctions::JoinApartment(DWORD model) const
{
    const HRESULT joined = CoInitializeEx(nullptr, model);
    // S_FALSE, for a thread already in an apartment of this model, counts as success.
    // RPC_E_CHANGED_MODE means that the thread is in one of another model, which serves too.
    return SUCCEEDED(joined) || joined == RPC_E_CHANGED_MODE;
}

const TComFunctions* ComFunctions()
{
    // Runs once, even when threads race to be first, and a failure is kept as nullptr with no
    // second try. The table is static as well, so its address outlives the lambda.
    static const TComFunctions* const functions = []() -> const TComFunctions* {
        static TComFunctions f;
        if (!LoadAll(L"ole32.dll", Named("CoInitializeEx", f.CoInitializeEx), Named("CoUninitialize", f.CoUninitialize),
                     Named("CoDisconnectObject", f.CoDisconnectObject))
            || !LoadAll(L"oleaut32.dll", Named("SysAllocStringLen", f.SysAllocStringLen),
                        Named("SysFreeString", f.SysFreeString),
                        Named("SafeArrayCreateVector", f.SafeArrayCreateVector),
                        Named("SafeArrayPutElement", f.SafeArrayPutElement)))
            return nullptr;
        const bool complete = f.CoInitializeEx && f.CoUninitialize && f.CoDisconnectObject && f.SysAllocStringLen
                              && f.SysFreeString && f.SafeArrayCreateVector && f.SafeArrayPutElement;
        return complete ? &f : nullptr;
    }();
    return functions;
}

const TMsaaFunctions* MsaaFunctions()
{
    static const TMsaaFunctions* const functions = []() -> const TMsaaFunctions* {
        static TMsaaFunctions f;
        if (!LoadAll(L"oleacc.dll", Named("LresultFromObject", f.LresultFromObject),
                     Named("CreateStdAccessibleObject", f.CreateStdAccessibleObject)))
            return nullptr;
        return f.LresultFromObject && f.CreateStdAccessibleObject ? &f : nullptr;
    }();
    return functions;
}

const TUiaFunctions* UiaFunctions()
{
    static const TUiaFunctions* const functions = []() -> const TUiaFunctions* {
        static TUiaFunctions f;
        if (!LoadAll(L"uiautomationcore.dll", Named("UiaReturnRawElementProvider", f.UiaReturnRawElementProvider),
                     Named("UiaHostProviderFromHwnd", f.UiaHostProviderFromHwnd),
                     Named("UiaRaiseAutomationPropertyChangedEvent", f.UiaRaiseAutomationPropertyChangedEvent),
                     Named("UiaRaiseAutomationEvent", f.UiaRaiseAutomationEvent),
                     Named("UiaClientsAreListening", f.UiaClientsAreListening),
                     Named("UiaDisconnectProvider", f.UiaDisconnectProvider),
                     Named("UiaRaiseNotificationEvent", f.UiaRaiseNotificationEvent)))
            return nullptr;
        // The other three may be null in a returned table, so a caller has to test them before
        // use.
        const bool complete = f.UiaReturnRawElementProvider && f.UiaHostProviderFromHwnd
                              && f.UiaRaiseAutomationPropertyChangedEvent && f.UiaRaiseAutomationEvent;
        return complete ? &f : nullptr;
    }();
    return functions;
}

} // namespace Fw
