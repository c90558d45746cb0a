#pragma once

// Included only by this folder's .cpp files and their tests, after <windows.h>, <oleacc.h>,
// UI Automation's headers and AccessibilityLibraries.h.

#include "backends/win32/AccWindow.h"
#include "seam/Accessibility.h"

#include <memory>

namespace Fw {

// MSAA's child ids of a window's client area: 0 (CHILDID_SELF) is the area itself, 1 to n its
// controls in reading order. ACC_NO_NODE, and -1, where there is no such child or node.
[[nodiscard]] TAccNodeId MsaaNodeOf(const IAccessibleTree& tree, LONG child);
[[nodiscard]] LONG MsaaChildOf(const IAccessibleTree& tree, TAccNodeId node);

// Makes the IAccessible of `window`'s client area, whose simple children are the window's
// controls (one reference, for the caller). It may be called from any thread, and answers from
// the window as TAccWindow does.
[[nodiscard]] IAccessible* NewMsaaObject(std::shared_ptr<TAccWindow> window, const TComFunctions& com,
                                         const TMsaaFunctions& msaa);

} // namespace Fw
