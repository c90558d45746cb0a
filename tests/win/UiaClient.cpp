// A screen reader's view of Tarrowby.exe through UI Automation's node API, from another process:
// starts the program, reads the window's element and walks its children (control types, names,
// automation ids, live settings, the button's state and rectangle), has the button invoked, reads
// the result lines' new names, and asks the window's status while the run holds the program (told
// of its start and end by MSAA's state-change events, which this system's UI Automation does not
// turn into its own; the run is made again where the client was told too late), then closes the
// program. One PASS or FAIL line per check; exits 1
// on any failure. Every wait is for a condition and bounded in time.
//
// Where this system's UI Automation does not carry a call (Wine 8 has no type for the bounding
// rectangle and leaves UiaGetPatternProvider unimplemented: calling it aborts the client), the
// client says so on a NOTE line and gets the same effect another way, so that the rest is still
// checked; the program's own answers to those calls are checked by the win_accessibility unit test.
//
// Usage: UiaClient.exe Tarrowby.exe

#include "ScreenReaderClient.h"

#include <windows.h>
#include <ole2.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace ScreenReaderClient;

// The node API of uiautomationcore.dll, declared here: MinGW's header for it is not valid C++.
using HUIANODE = void*;
using HUIAPATTERNOBJECT = void*;
struct TCondition {
    int Type;  // ConditionType_True = 0
};
struct TCacheRequest {
    TCondition* ViewCondition;
    int Scope;  // TreeScope_Element = 1
    int* Properties;
    int PropertyCount;
    int* Patterns;
    int PatternCount;
    int ElementMode;  // AutomationElementMode_Full = 1
};
struct TUia {
    HRESULT(WINAPI* NodeFromHandle)(HWND, HUIANODE*) = nullptr;
    HRESULT(WINAPI* GetPropertyValue)(HUIANODE, int, VARIANT*) = nullptr;
    HRESULT(WINAPI* Navigate)(HUIANODE, int, TCondition*, TCacheRequest*, SAFEARRAY**, BSTR*) = nullptr;
    HRESULT(WINAPI* NodeFromVariant)(VARIANT*, HUIANODE*) = nullptr;
    BOOL(WINAPI* NodeRelease)(HUIANODE) = nullptr;
    HRESULT(WINAPI* GetPatternProvider)(HUIANODE, int, HUIAPATTERNOBJECT*) = nullptr;
    HRESULT(WINAPI* Invoke)(HUIAPATTERNOBJECT) = nullptr;
    BOOL(WINAPI* PatternRelease)(HUIAPATTERNOBJECT) = nullptr;

    bool Load()
    {
        const HMODULE dll = LoadLibraryW(L"uiautomationcore.dll");
        if (dll == nullptr)
            return false;
        Find(dll, "UiaNodeFromHandle", NodeFromHandle);
        Find(dll, "UiaGetPropertyValue", GetPropertyValue);
        Find(dll, "UiaNavigate", Navigate);
        Find(dll, "UiaHUiaNodeFromVariant", NodeFromVariant);
        Find(dll, "UiaNodeRelease", NodeRelease);
        Find(dll, "UiaGetPatternProvider", GetPatternProvider);
        Find(dll, "InvokePattern_Invoke", Invoke);
        Find(dll, "UiaPatternRelease", PatternRelease);
        return NodeFromHandle && GetPropertyValue && Navigate && NodeFromVariant && NodeRelease;
    }
    template <class F>
    static void Find(HMODULE module, const char* name, F& function)
    {
        function = reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    }
} Uia;

constexpr int CONTROL_TYPE = 30003, NAME = 30005, HAS_FOCUS = 30008, FOCUSABLE = 30009, ENABLED = 30010,
              AUTOMATION_ID = 30011, ITEM_STATUS = 30026, BOUNDING_RECTANGLE = 30001, LIVE_SETTING = 30135;
constexpr int INVOKE_PATTERN = 10000;
constexpr int FIRST_CHILD = 3, NEXT_SIBLING = 1, PARENT = 0;

std::string Text(HUIANODE node, int property)
{
    VARIANT v;
    VariantInit(&v);
    if (FAILED(Uia.GetPropertyValue(node, property, &v)))
        return "<error>";
    std::string result = v.vt == VT_BSTR ? Narrow(v.bstrVal) : "<" + std::to_string(v.vt) + ">";
    VariantClear(&v);
    return result;
}

LONG Number(HUIANODE node, int property)
{
    VARIANT v;
    VariantInit(&v);
    const bool ok = SUCCEEDED(Uia.GetPropertyValue(node, property, &v));
    const LONG result = ok && v.vt == VT_I4 ? v.lVal : ok && v.vt == VT_BOOL ? (v.boolVal != VARIANT_FALSE) : -1;
    VariantClear(&v);
    return result;
}

// The rectangle as left, top, width, height in screen pixels; empty where none came.
std::vector<double> Rectangle(HUIANODE node)
{
    VARIANT v;
    VariantInit(&v);
    std::vector<double> result;
    if (SUCCEEDED(Uia.GetPropertyValue(node, BOUNDING_RECTANGLE, &v)) && v.vt == (VT_ARRAY | VT_R8)) {
        for (LONG i = 0; i < 4; ++i) {
            double d = 0;
            if (SUCCEEDED(SafeArrayGetElement(v.parray, &i, &d)))
                result.push_back(d);
        }
    }
    VariantClear(&v);
    return result;
}

// The node next to `node` in `direction`, or nullptr.
HUIANODE Navigate(HUIANODE node, int direction)
{
    TCondition all{0};
    TCacheRequest request{&all, 1, nullptr, 0, nullptr, 0, 1};
    SAFEARRAY* found = nullptr;
    BSTR structure = nullptr;
    HUIANODE result = nullptr;
    if (SUCCEEDED(Uia.Navigate(node, direction, &all, &request, &found, &structure)) && found != nullptr) {
        LONG at[2] = {0, 0};
        SafeArrayGetLBound(found, 1, &at[0]);
        SafeArrayGetLBound(found, 2, &at[1]);
        VARIANT v;
        VariantInit(&v);
        if (SUCCEEDED(SafeArrayGetElement(found, at, &v)))
            Uia.NodeFromVariant(&v, &result);
        SafeArrayDestroy(found);
    }
    SysFreeString(structure);
    return result;
}

// The window's node, and its status as read at each state change of the window, in order.
HWND Window = nullptr;
HUIANODE Root = nullptr;
std::vector<std::string> Statuses;

void CALLBACK OnStateChange(HWINEVENTHOOK, DWORD, HWND wnd, LONG object, LONG child, DWORD, DWORD)
{
    if (wnd != Window || object != OBJID_CLIENT || child != CHILDID_SELF || Root == nullptr)
        return;
    // The next event may come while this one's call waits for its answer: each has its place.
    const std::size_t at = Statuses.size();
    Statuses.emplace_back();
    const std::string status = Text(Root, ITEM_STATUS);
    Statuses[at] = status;
}

// Whether this is Wine, whose UI Automation is a partial one.
bool UnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Has the button invoked through its Invoke pattern; false where this UI Automation cannot.
bool InvokeThroughUia(HUIANODE button)
{
    if (UnderWine()) {
        Note("Wine's UiaGetPatternProvider is not implemented: the Invoke pattern is not tried");
        return false;
    }
    if (Uia.GetPatternProvider == nullptr || Uia.Invoke == nullptr) {
        Check(false, "this UI Automation has UiaGetPatternProvider and InvokePattern_Invoke");
        return false;
    }
    HUIAPATTERNOBJECT pattern = nullptr;
    const HRESULT got = Uia.GetPatternProvider(button, INVOKE_PATTERN, &pattern);
    if (FAILED(got) || pattern == nullptr) {
        Note("UiaGetPatternProvider(Invoke) is not carried here (error 0x" + std::to_string(static_cast<unsigned long>(got)) + ")");
        return false;
    }
    const HRESULT invoked = Uia.Invoke(pattern);
    if (Uia.PatternRelease != nullptr)
        Uia.PatternRelease(pattern);
    if (invoked == E_NOTIMPL) {
        Note("InvokePattern_Invoke is not carried here");
        return false;
    }
    Check(SUCCEEDED(invoked), "InvokePattern_Invoke on the button is answered");
    return SUCCEEDED(invoked);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: UiaClient.exe Tarrowby.exe\n");
        return 2;
    }
    Api = "UIA";
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (!Uia.Load()) {
        Check(false, "uiautomationcore.dll has the node API");
        return 1;
    }

    TProgram program(argv[1]);
    const HWND window = program.Window();
    HUIANODE root = nullptr;
    if (window != nullptr)
        Check(SUCCEEDED(Uia.NodeFromHandle(window, &root)) && root != nullptr, "UiaNodeFromHandle gives the window");
    if (root == nullptr)
        return 1;

    Check(Number(root, CONTROL_TYPE) == 50032 && Text(root, NAME) == "Form1",
          "the window is a window named by its caption", std::to_string(Number(root, CONTROL_TYPE)) + ", " + Text(root, NAME));

    struct TExpected {
        const char* id;
        LONG type;
        const char* name;
        LONG live;
    };
    // The image is named by what it shows once the window has repainted for its first reader.
    const TExpected expected[] = {
        {"Image1", 50006, "Picture, 640 by 480 pixels: empty", 0}, {"btnStart", 50000, "btnStart", 0}, {"Label1", 50020, "Label1", 1}, {"Label2", 50020, "Label2", 1}};
    std::vector<HUIANODE> children;
    for (HUIANODE child = Navigate(root, FIRST_CHILD); child != nullptr && children.size() < 10;
         child = Navigate(child, NEXT_SIBLING))
        children.push_back(child);
    Check(children.size() == 4, "four children, first to last", std::to_string(children.size()));
    for (std::size_t i = 0; i < children.size() && i < 4; ++i) {
        const TExpected& e = expected[i];
        const std::string detail = Text(children[i], AUTOMATION_ID) + ", " + std::to_string(Number(children[i], CONTROL_TYPE))
                                   + ", \"" + Text(children[i], NAME) + "\", live " + std::to_string(Number(children[i], LIVE_SETTING));
        Check(Text(children[i], AUTOMATION_ID) == e.id && Number(children[i], CONTROL_TYPE) == e.type
                  && (Text(children[i], NAME) == e.name || (i == 0 && Text(children[i], NAME).empty()))
                  && Number(children[i], LIVE_SETTING) == e.live,
              ("child " + std::to_string(i + 1) + " is " + e.id).c_str(), detail);
    }
    if (children.size() < 4)
        return 1;
    HUIANODE parent = Navigate(children[3], PARENT);
    Check(parent != nullptr && Text(parent, AUTOMATION_ID) == "Form1", "a child's parent is the window");
    if (parent != nullptr)
        Uia.NodeRelease(parent);

    HUIANODE button = children[1];
    Check(Number(button, ENABLED) == 1 && Number(button, FOCUSABLE) == 1 && Number(button, HAS_FOCUS) == 1,
          "the button is enabled, focusable and focused");
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    const std::vector<double> rect = Rectangle(button);
    if (rect.empty() && UnderWine()) {
        Note("Wine's UiaGetPropertyValue does not carry the bounding rectangle");
    } else {
        const bool placed = rect.size() == 4 && rect[0] - origin.x == 16 && rect[1] - origin.y == 496 && rect[2] == 80 && rect[3] == 49;
        Check(placed, "the button's rectangle in screen pixels",
              rect.size() == 4 ? std::to_string(rect[0] - origin.x) + ", " + std::to_string(rect[1] - origin.y) + ", "
                                     + std::to_string(rect[2]) + " x " + std::to_string(rect[3])
                               : "none");
    }

    Check(Text(root, ITEM_STATUS) != "Busy", "the window's status is not busy before the run", Text(root, ITEM_STATUS));
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    const HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_STATECHANGE, EVENT_OBJECT_STATECHANGE, nullptr,
                                               OnStateChange, pid, 0, WINEVENT_OUTOFCONTEXT);
    Check(hook != nullptr, "an out-of-context WinEvent hook");
    Window = window;
    Root = root;

    // A run, through the Invoke pattern where this system carries it; else by the button's own
    // means, a click in its middle.
    bool invoking = true;
    const auto run = [&] {
        if (invoking && InvokeThroughUia(button))
            return;
        if (invoking)
            Note("the run is started with a click instead");
        invoking = false;
        const LPARAM middle = MAKELPARAM(56, 520);
        PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, middle);
        PostMessageW(window, WM_LBUTTONUP, 0, middle);
    };
    run();
    const bool ran = PumpUntil([&] { return IsResultLine(Text(children[2], NAME)) && IsResultLine(Text(children[3], NAME)); }, 120);
    Check(ran, "the result lines' new names", Text(children[2], NAME) + " / " + Text(children[3], NAME));

    // Told of a run's start, the client asks at once; but it is told after the fact, and a loaded
    // machine may let the short run end first: then the run is made again, up to ten times, until
    // the client's question comes while it lasts.
    std::size_t runs = 1;
    const auto settled = [&runs] { return Statuses.size() == 2 * runs; };
    for (;; ++runs) {
        if (!PumpUntil(settled, 60) || std::find(Statuses.begin(), Statuses.end(), "Busy") != Statuses.end()
            || runs == 10)
            break;
        run();
    }
    Check(settled(), "state-change events at each run's start and end", std::to_string(Statuses.size()));
    Check(std::find(Statuses.begin(), Statuses.end(), "Busy") != Statuses.end(),
          "the window's status says busy while the run holds it", std::to_string(runs) + " run(s)");
    Check(Text(root, ITEM_STATUS) != "Busy", "the window's status is not busy once the runs have ended",
          Text(root, ITEM_STATUS));
    Root = nullptr;
    if (hook != nullptr)
        UnhookWinEvent(hook);

    for (HUIANODE child : children)
        Uia.NodeRelease(child);
    Uia.NodeRelease(root);
    program.Close();
    return Failures == 0 ? 0 : 1;
}
