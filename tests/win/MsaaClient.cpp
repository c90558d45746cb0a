// A screen reader's view of Tarrowby.exe through Microsoft Active Accessibility, from another
// process: starts the program, walks the client area's children, does the button's default
// action, reads the result lines' new names and receives their name-change events through an
// out-of-context WinEvent hook, then closes the program. One PASS or FAIL line per check; exits 1
// on any failure. Every wait is for a condition and bounded in time.
//
// Usage: MsaaClient.exe Tarrowby.exe

#include "ScreenReaderClient.h"

#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ScreenReaderClient;

VARIANT Child(LONG id)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

std::string Name(IAccessible* acc, LONG id)
{
    BSTR name = nullptr;
    if (FAILED(acc->get_accName(Child(id), &name)))
        return "<error>";
    std::string result = Narrow(name);
    SysFreeString(name);
    return result;
}

LONG Role(IAccessible* acc, LONG id)
{
    VARIANT role;
    VariantInit(&role);
    return SUCCEEDED(acc->get_accRole(Child(id), &role)) && role.vt == VT_I4 ? role.lVal : -1;
}

LONG State(IAccessible* acc, LONG id)
{
    VARIANT state;
    VariantInit(&state);
    return SUCCEEDED(acc->get_accState(Child(id), &state)) && state.vt == VT_I4 ? state.lVal : -1;
}

// Name-change and live-region events for the window's client area, by child id.
HWND Window = nullptr;
std::set<LONG> NameChanges;
std::set<LONG> LiveChanges;

void CALLBACK OnEvent(HWINEVENTHOOK, DWORD event, HWND wnd, LONG object, LONG child, DWORD, DWORD)
{
    if (wnd != Window || object != OBJID_CLIENT)
        return;
    if (event == EVENT_OBJECT_NAMECHANGE)
        NameChanges.insert(child);
    else if (event == 0x8019)  // EVENT_OBJECT_LIVEREGIONCHANGED
        LiveChanges.insert(child);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: MsaaClient.exe Tarrowby.exe\n");
        return 2;
    }
    Api = "MSAA";
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    TProgram program(argv[1]);
    Window = program.Window();
    if (Window == nullptr)
        return 1;

    IAccessible* acc = nullptr;
    static const IID IID_IAccessible_ = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
    const HRESULT got = AccessibleObjectFromWindow(Window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible_,
                                                   reinterpret_cast<void**>(&acc));
    Check(SUCCEEDED(got) && acc != nullptr, "AccessibleObjectFromWindow gives the client area");
    if (acc == nullptr)
        return 1;

    LONG count = 0;
    acc->get_accChildCount(&count);
    Check(count == 4, "four children", std::to_string(count));
    struct TExpected {
        const char* name;
        LONG role;
    };
    // The image is named by what it shows once the window has repainted for its first reader.
    const TExpected expected[] = {{"Picture, 640 by 480 pixels: empty", ROLE_SYSTEM_GRAPHIC},
                                  {"btnStart", ROLE_SYSTEM_PUSHBUTTON},
                                  {"Label1", ROLE_SYSTEM_STATICTEXT},
                                  {"Label2", ROLE_SYSTEM_STATICTEXT}};
    for (LONG i = 1; i <= 4 && i <= count; ++i) {
        const TExpected& e = expected[i - 1];
        const std::string name = Name(acc, i);
        Check((name == e.name || (i == 1 && name.empty())) && Role(acc, i) == e.role,
              ("child " + std::to_string(i) + " is " + e.name).c_str(),
              name + ", role " + std::to_string(Role(acc, i)));
    }
    Check(Name(acc, CHILDID_SELF) == "Form1" && Role(acc, CHILDID_SELF) == ROLE_SYSTEM_CLIENT,
          "the client area is named by the caption", Name(acc, CHILDID_SELF));
    const LONG buttonState = State(acc, 2);
    Check((buttonState & STATE_SYSTEM_FOCUSABLE) && (buttonState & STATE_SYSTEM_FOCUSED), "the button has the focus",
          std::to_string(buttonState));

    BSTR action = nullptr;
    acc->get_accDefaultAction(Child(2), &action);
    Check(Narrow(action) == "Press", "the button's default action is Press", Narrow(action));
    SysFreeString(action);

    LONG left = 0, top = 0, width = 0, height = 0;
    acc->accLocation(&left, &top, &width, &height, Child(2));
    POINT origin{0, 0};
    ClientToScreen(Window, &origin);
    Check(left - origin.x == 16 && top - origin.y == 496 && width == 80 && height == 49,
          "the button's location", std::to_string(left - origin.x) + ", " + std::to_string(top - origin.y) + ", "
                                       + std::to_string(width) + " x " + std::to_string(height));
    VARIANT hit;
    VariantInit(&hit);
    acc->accHitTest(left + 5, top + 5, &hit);
    Check(hit.vt == VT_I4 && hit.lVal == 2, "hit testing finds the button");
    VARIANT focus;
    VariantInit(&focus);
    acc->get_accFocus(&focus);
    Check(focus.vt == VT_I4 && focus.lVal == 2, "accFocus names the button");

    DWORD pid = 0;
    GetWindowThreadProcessId(Window, &pid);
    const HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, 0x8019, nullptr, OnEvent, pid, 0,
                                               WINEVENT_OUTOFCONTEXT);
    Check(hook != nullptr, "an out-of-context WinEvent hook");

    Check(SUCCEEDED(acc->accDoDefaultAction(Child(2))), "accDoDefaultAction on the button is answered");
    const bool events = PumpUntil([] { return NameChanges.count(3) && NameChanges.count(4); }, 120);
    Check(events, "name-change events for both result lines");
    // Each line's live-region event follows its name change.
    Check(PumpUntil([] { return LiveChanges.count(3) && LiveChanges.count(4); }, 30),
          "live-region events for both result lines");
    const std::string line1 = Name(acc, 3);
    const std::string line2 = Name(acc, 4);
    Check(IsResultLine(line1) && IsResultLine(line2), "the result lines' new names", line1 + " / " + line2);

    if (hook != nullptr)
        UnhookWinEvent(hook);
    acc->Release();
    program.Close();
    return Failures == 0 ? 0 : 1;
}
