#pragma once

// The object paths the bridge serves its objects at: the application at the root path, and node
// `n` of window `w` at ".../accessible/w<w>n<n>", both numbers in plain decimal.

#include "seam/Accessibility.h"

#include <optional>
#include <string>
#include <string_view>

namespace Fw {

inline constexpr const char* ATSPI_OBJECT_PREFIX = "/org/a11y/atspi/accessible";
inline constexpr const char* ATSPI_ROOT_PATH = "/org/a11y/atspi/accessible/root";
inline constexpr const char* ATSPI_NULL_PATH = "/org/a11y/atspi/null";

// What a path names: the application (Window 0), or a node of a window (Window from 1 on).
struct TObjectPath {
    int Window = 0;
    TAccNodeId Node = ACC_ROOT;

    [[nodiscard]] bool IsApplication() const { return Window == 0; }
    friend bool operator==(const TObjectPath&, const TObjectPath&) = default;
};

// The object `path` names, if it is one of ours written exactly as NodePath writes it: no sign,
// no leading zeros, no trailing characters, numbers that fit.
[[nodiscard]] std::optional<TObjectPath> ParseObjectPath(std::string_view path);
[[nodiscard]] std::string NodePath(int window, TAccNodeId node);

} // namespace Fw
