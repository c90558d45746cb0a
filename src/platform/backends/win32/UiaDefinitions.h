#pragma once

// Included only by this folder's .cpp files and their tests, after UI Automation's headers: what
// MinGW's UI Automation headers leave out, or declare in a header C++ cannot read.

namespace Fw {

constexpr LONG UIA_ROOT_OBJECT_ID = -25;
constexpr int UIA_APPEND_RUNTIME_ID = 3;

constexpr CONTROLTYPEID UIA_BUTTON_CONTROL_TYPE = 50000;
constexpr CONTROLTYPEID UIA_IMAGE_CONTROL_TYPE = 50006;
constexpr CONTROLTYPEID UIA_TEXT_CONTROL_TYPE = 50020;
constexpr CONTROLTYPEID UIA_WINDOW_CONTROL_TYPE = 50032;

constexpr EVENTID UIA_FOCUS_CHANGED_EVENT = 20005;
constexpr EVENTID UIA_LIVE_REGION_CHANGED_EVENT = 20024;

// UiaRaiseNotificationEvent's kinds and processings (Windows 10, version 1709).
constexpr int UIA_NOTIFICATION_ACTION_COMPLETED = 2;
constexpr int UIA_NOTIFICATION_OTHER = 4;
constexpr int UIA_NOTIFICATION_IMPORTANT_ALL = 0;
constexpr int UIA_NOTIFICATION_ALL = 2;

constexpr HRESULT UIA_ELEMENT_NOT_AVAILABLE = static_cast<HRESULT>(0x80040201);
constexpr HRESULT UIA_INVALID_OPERATION = static_cast<HRESULT>(0x80131509);

// What the window's element says in ItemStatus while a handler holds the window.
constexpr char UIA_BUSY_STATUS[] = "Busy";

} // namespace Fw

// The Invoke control pattern's interface, which MinGW's headers do not declare. Outside the
// namespace and with a name of its own, as the system's header would have it.
struct IUiaInvokeProvider : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke() = 0;
};
constexpr IID IID_UIA_INVOKE_PROVIDER = {0x54fcb24b, 0xe18e, 0x47a2, {0xb4, 0xd3, 0xec, 0xcb, 0xe7, 0x75, 0x99, 0xa2}};
