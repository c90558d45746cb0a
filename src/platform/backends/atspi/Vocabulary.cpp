/*
 * Translates the toolkit's roles, states and locale into the numbers and strings that AT-SPI uses.
 * The functions keep no state; StatesOf gathers its answer in a 64-bit set and splits it at the
 * end.
 */
#include "backends/atspi/Vocabulary.h"

#include "backends/atspi/Bus.h"

#include <cstdlib>

namespace Fw {

namespace {

// Bit positions within the state set, not masks; StatesOf does the shifting.
enum : std::uint32_t {
    STATE_ACTIVE = 1,
    STATE_BUSY = 3,
    STATE_ENABLED = 8,
    STATE_FOCUSABLE = 11,
    STATE_FOCUSED = 12,
    STATE_MODAL = 16,
    STATE_PRESSED = 20,
    STATE_SENSITIVE = 24,
    STATE_SHOWING = 25,
    STATE_VISIBLE = 30,
};

} // namespace

std::string UserLocale()
{
    // The first variable that is set and not empty wins, so an empty LC_ALL still lets LANG
    // decide.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0')
            return ValidUtf8(value);
    return "C";
}

std::uint32_t RoleNumber(TAccRole role)
{
    switch (role) {
    case TAccRole::Alert: return 2;
    case TAccRole::Frame: return 23;
    case TAccRole::Image: return 27;
    case TAccRole::Label: return 29;
    case TAccRole::PushButton: return 43;
    }
    // Reached only by a value outside the enumerators listed above.
    return 0;
}

const char* RoleName(TAccRole role)
{
    switch (role) {
    case TAccRole::Alert: return "alert";
    case TAccRole::Frame: return "frame";
    case TAccRole::Image: return "image";
    case TAccRole::Label: return "label";
    case TAccRole::PushButton: return "push button";
    }
    return "unknown";
}

TStateSet StatesOf(const TAtspiObject& object)
{
    std::uint64_t bits = 0;
    const auto set = [&bits](std::uint32_t state) { bits |= std::uint64_t{1} << state; };
    const TAccStates s = object.Desc.States;
    if (s & asEnabled) {
        set(STATE_ENABLED);
        set(STATE_SENSITIVE);
    }
    if (s & asVisible) {
        set(STATE_VISIBLE);
        set(STATE_SHOWING);
    }
    if (s & asFocusable)
        set(STATE_FOCUSABLE);
    if (s & asFocused)
        set(STATE_FOCUSED);
    if (s & asPressed)
        set(STATE_PRESSED);
    if (s & asBusy)
        set(STATE_BUSY);
    // Only the window's root node can be active, not the controls inside it.
    if (object.Node == ACC_ROOT && object.Window->Active)
        set(STATE_ACTIVE);
    // A box that tells of an error holds the window under it until it is answered.
    if (object.Node == ACC_ROOT && object.Desc.Role == TAccRole::Alert)
        set(STATE_MODAL);
    // An enabled object sets bits 8 and 24, so Low is 0x01000100. The positions used here are all
    // below 32, which leaves High at 0.
    return {static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32)};
}

} // namespace Fw
