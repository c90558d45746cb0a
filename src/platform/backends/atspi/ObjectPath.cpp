/*
 * Turns object paths into window and node numbers and back. Parsing eats the path from the front
 * (prefix, window number, 'n', node number) and accepts it only when nothing is left over.
 */
#include "backends/atspi/ObjectPath.h"

#include <charconv>
#include <cstdint>

namespace Fw {

namespace {

constexpr std::string_view NODE_PREFIX = "/org/a11y/atspi/accessible/w";

// Reads a plain decimal number from 0 (or `least`) to INT32_MAX off the front of `text`.
std::optional<std::int32_t> TakeNumber(std::string_view& text, std::int32_t least)
{
    // from_chars alone would take "-3" and "007". A lone zero still passes: in "0n5" the character
    // after it is no digit, while "07" is refused.
    if (text.empty() || text[0] < '0' || text[0] > '9' || (text[0] == '0' && text.size() > 1 && text[1] >= '0' && text[1] <= '9'))
        return std::nullopt;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number above INT32_MAX comes back as an error here. `least` is 1 for windows, because 0
    // means the application.
    if (error != std::errc() || value < least)
        return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

} // namespace

std::optional<TObjectPath> ParseObjectPath(std::string_view path)
{
    if (path == ATSPI_ROOT_PATH)
        return TObjectPath{};
    if (!path.starts_with(NODE_PREFIX))
        return std::nullopt;
    path.remove_prefix(NODE_PREFIX.size());
    const auto window = TakeNumber(path, 1);
    if (!window || !path.starts_with('n'))
        return std::nullopt;
    path.remove_prefix(1);
    const auto node = TakeNumber(path, 0);
    if (!node || !path.empty())
        return std::nullopt;
    return TObjectPath{*window, *node};
}

std::string NodePath(int window, TAccNodeId node)
{
    return std::string(NODE_PREFIX) + std::to_string(window) + "n" + std::to_string(node);
}

} // namespace Fw
