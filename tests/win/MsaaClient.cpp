// A screen reader's view of Tarrowby.exe through Microsoft Active Accessibility, from another
// process: listens for WinEvents before it starts the program (the focused button is announced
// when the window first shows), walks the client area's children, presses the button while the
// window is disabled (refused), does the button's default action, and while the run holds the
// program asks, from the run's own state-change event, whether the window is busy and presses the
// button again (refused; the run is made again where the client was told too late); then reads
// the result lines' new names, receives their name-change and live-region events, closes the
// program and checks that no refused press made a run. One PASS or FAIL line per check; exits 1
// on any failure. Every wait is for a condition and bounded in time.
//
// Usage: MsaaClient.exe Tarrowby.exe

#include "ScreenReaderClient.h"

#include <windows.h>
#include <oleacc.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ScreenReaderClient;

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

// The program's window and client area, once found.
HWND Window = nullptr;
IAccessible* Acc = nullptr;

// Events for the window's client area: focus, name-change and live-region events by child id.
std::set<LONG> Focused;
std::set<LONG> NameChanges;
std::set<LONG> LiveChanges;

// What the client saw and was answered at each state change of the client area, in order: the
// area's state, and for the first it found busy in a run, the answer to a second press of the
// button and the state after it.
struct TStateChange {
    LONG State = -1;
    bool Pressed = false;
    HRESULT Action = S_OK;
    LONG StateAfter = -1;
};
std::vector<TStateChange> StateChanges;
// Whether the button was pressed again in the current run; the presses answered S_OK, each of
// which makes one run.
bool PressedInRun = false;
int Accepted = 0;

// A window of the program's class: its events may come before the client has found it.
bool IsProgramWindow(HWND wnd)
{
    wchar_t name[16] = {};
    return wnd != nullptr && (wnd == Window || (GetClassNameW(wnd, name, 16) > 0 && std::wstring(name) == L"TForm1"));
}

void CALLBACK OnEvent(HWINEVENTHOOK, DWORD event, HWND wnd, LONG object, LONG child, DWORD, DWORD)
{
    if (object != OBJID_CLIENT || !IsProgramWindow(wnd))
        return;
    if (event == EVENT_OBJECT_FOCUS)
        Focused.insert(child);
    else if (event == EVENT_OBJECT_NAMECHANGE)
        NameChanges.insert(child);
    else if (event == 0x8019)  // EVENT_OBJECT_LIVEREGIONCHANGED
        LiveChanges.insert(child);
    else if (event == EVENT_OBJECT_STATECHANGE && child == CHILDID_SELF && Acc != nullptr) {
        // What a screen reader asks when told of the change: the program's UI thread is held by
        // the run (or by this very event) now, and the answer must still come at once.
        // The next event may come while this one's calls wait for their answers: each has its place.
        const std::size_t at = StateChanges.size();
        StateChanges.emplace_back();
        TStateChange change;
        change.State = State(Acc, CHILDID_SELF);
        if (change.State >= 0 && (change.State & STATE_SYSTEM_BUSY) && !PressedInRun) {
            PressedInRun = change.Pressed = true;
            change.Action = Acc->accDoDefaultAction(Child(2));
            change.StateAfter = State(Acc, CHILDID_SELF);
            Accepted += change.Action == S_OK;
        }
        StateChanges[at] = change;
    }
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

    // Every process's events, before the program starts: the focus comes as its window shows.
    const HWINEVENTHOOK hook =
        SetWinEventHook(EVENT_OBJECT_FOCUS, 0x8019, nullptr, OnEvent, 0, 0, WINEVENT_OUTOFCONTEXT);
    Check(hook != nullptr, "an out-of-context WinEvent hook");

    TProgram program(argv[1]);
    Window = program.Window();
    if (Window == nullptr)
        return 1;
    Check(PumpUntil([] { return Focused.count(2) != 0; }, 30), "the focused button is announced as the window shows");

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

    Check((State(acc, CHILDID_SELF) & STATE_SYSTEM_BUSY) == 0, "the client area is not busy before the run");
    // Disabled, as a modal box disables the window that owns it.
    EnableWindow(Window, FALSE);
    Check(acc->accDoDefaultAction(Child(2)) == static_cast<HRESULT>(0x80040200),
          "accDoDefaultAction while a modal box has disabled the window is refused (element not enabled)");
    EnableWindow(Window, TRUE);
    Acc = acc;
    const bool pressed = acc->accDoDefaultAction(Child(2)) == S_OK;
    Check(pressed, "accDoDefaultAction on the button is answered");
    Accepted += pressed;
    const bool events = PumpUntil([] { return NameChanges.count(3) && NameChanges.count(4); }, 120);
    Check(events, "name-change events for both result lines");
    // Each line's live-region event follows its name change.
    Check(PumpUntil([] { return LiveChanges.count(3) && LiveChanges.count(4); }, 30),
          "live-region events for both result lines");
    const std::string line1 = Name(acc, 3);
    const std::string line2 = Name(acc, 4);
    Check(IsResultLine(line1) && IsResultLine(line2), "the result lines' new names", line1 + " / " + line2);

    // Told of a run's start, the client asks at once; but it is told after the fact, and a loaded
    // machine may let the short run end first: then the run is made again, up to ten times, until
    // the client's questions come while it lasts. A press answered S_OK came after a run's end and
    // makes a run of its own.
    const auto settled = [] { return StateChanges.size() == 2 * static_cast<std::size_t>(Accepted); };
    const auto whileBusy = [](const TStateChange& c) {
        return c.Pressed && (c.StateAfter & STATE_SYSTEM_BUSY) && c.Action != S_OK;
    };
    int runs = 1;
    for (;; ++runs) {
        if (!PumpUntil(settled, 60))
            break;
        if (std::any_of(StateChanges.begin(), StateChanges.end(), whileBusy) || runs == 10)
            break;
        PressedInRun = false;
        Accepted += acc->accDoDefaultAction(Child(2)) == S_OK;
    }
    Check(settled(), "state-change events at each run's start and end", std::to_string(StateChanges.size()));
    const auto hex = [](long value) {
        char text[16];
        std::snprintf(text, sizeof(text), "0x%08lx", static_cast<unsigned long>(value));
        return std::string(text);
    };
    Check(std::any_of(StateChanges.begin(), StateChanges.end(),
                      [](const TStateChange& c) { return c.State >= 0 && (c.State & STATE_SYSTEM_BUSY); }),
          "the client area is busy while the run holds it", std::to_string(runs) + " run(s)");
    const auto refused = std::find_if(StateChanges.begin(), StateChanges.end(), whileBusy);
    Check(refused != StateChanges.end() && refused->Action == static_cast<HRESULT>(0x80040200),
          "a second accDoDefaultAction during the run is refused (element not enabled)",
          refused != StateChanges.end() ? hex(refused->Action) : "no press came while a run lasted");
    Check((State(acc, CHILDID_SELF) & STATE_SYSTEM_BUSY) == 0, "the client area is not busy once the runs have ended",
          hex(State(acc, CHILDID_SELF)));

    Acc = nullptr;
    acc->Release();
    program.Close();
    // Every event of the program has come by its end: a start and an end for each press answered
    // S_OK, none for a refused one.
    Check(settled(), "the refused action made no run",
          std::to_string(StateChanges.size()) + " state changes, " + std::to_string(Accepted) + " presses taken");
    if (hook != nullptr)
        UnhookWinEvent(hook);
    return Failures == 0 ? 0 : 1;
}
