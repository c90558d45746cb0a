#pragma once

// Included only by this folder's .cpp files, after <windows.h>, UI Automation's headers and
// AccessibilityLibraries.h.

#include "backends/win32/AccWindow.h"
#include "seam/Accessibility.h"

#include <memory>

namespace Fw {

// Makes the UI Automation element of `node` of `window` (one reference, for the caller): a
// fragment of the window's tree, and its fragment root for the window's own node; it offers the
// Invoke pattern while its node has an action. Nothing of the node is kept but its id: every
// answer comes from the window through TAccWindow, on whatever thread the call comes.
[[nodiscard]] IRawElementProviderSimple* NewUiaElement(std::shared_ptr<TAccWindow> window, const TComFunctions& com,
                                                       const TUiaFunctions& uia, TAccNodeId node);

} // namespace Fw
