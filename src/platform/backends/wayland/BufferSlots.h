#pragma once

#include <cstddef>
#include <vector>

namespace Fw {

// Which of a window's buffers the compositor holds: a buffer is busy from the commit that
// attaches it until the compositor releases it, and only a free one is drawn in and attached.
// A window has at most MAX buffers: the compositor may show one and read another while a third
// is drawn.
class TBufferSlots {
public:
    static constexpr std::size_t MAX = 3;

    struct TTake {
        int Slot = -1;        // -1: every buffer is the compositor's; draw once one comes back
        bool Make = false;    // the slot's buffer must be made (again) at the size asked for
    };
    // A free buffer of `width` x `height` device pixels: one of that size, else a free one of
    // another size made again, else a new one while there are fewer than MAX.
    [[nodiscard]] TTake Take(int width, int height);
    // The buffer of `slot` was attached and committed.
    void Attached(int slot);
    // The compositor released the buffer of `slot`.
    void Released(int slot);
    [[nodiscard]] bool Busy(int slot) const;
    [[nodiscard]] std::size_t Count() const { return FSlots.size(); }

private:
    struct TSlot {
        int Width = 0;
        int Height = 0;
        bool Busy = false;
    };
    std::vector<TSlot> FSlots;
};

} // namespace Fw
