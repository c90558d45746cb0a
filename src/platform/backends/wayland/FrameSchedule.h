#pragma once

#include <cstddef>
#include <vector>

namespace Fw {

// When one window draws: a picture is drawn only once the window is configured, asked to repaint,
// and the compositor has shown the last one (its frame callback), so that nothing is drawn that
// would not be seen. Sizes are the window's content in logical pixels.
class TFrameSchedule {
public:
    // `width` x `height`: the size the window asks for, kept while it floats.
    TFrameSchedule(int width, int height);

    // A configure of the compositor (through libdecor): the content size it wants, a dimension
    // of 0 or less leaving that one to the window, and whether the window floats (neither
    // maximised, tiled nor fullscreen). A floating window returns to the size it last floated at.
    // `scale` is the window's scale now, which decides whether libdecor's redrawn title bar needs
    // a commit of its own (CommitDue).
    void Configure(int width, int height, bool floating, float scale);
    // The window's content changed: draw it again when it may be.
    void Invalidate() { FNeedsPaint = true; }
    [[nodiscard]] bool ReadyToPaint() const { return FNeedsPaint && FConfigured && !FFramePending; }
    // A picture is being drawn: what asks for another while it is drawn asks again.
    void Painting() { FNeedsPaint = false; }
    // The picture was committed, asking for a frame callback.
    void Committed();
    // The compositor has shown the picture (its frame callback came).
    void FrameShown() { FFramePending = false; }
    // The surface was committed for libdecor's title bar without a new picture.
    void ContentCommitted() { FCommitDue = false; }
    // Whether a configure left libdecor's redrawn title bar waiting for a commit of the surface.
    [[nodiscard]] bool CommitDue() const { return FCommitDue; }
    [[nodiscard]] bool Configured() const { return FConfigured; }
    [[nodiscard]] bool FramePending() const { return FFramePending; }
    [[nodiscard]] int Width() const { return FWidth; }
    [[nodiscard]] int Height() const { return FHeight; }

private:
    int FWidth;
    int FHeight;
    int FFloatingWidth;
    int FFloatingHeight;
    bool FConfigured = false;
    bool FNeedsPaint = false;
    bool FFramePending = false;
    bool FCommitDue = false;
};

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
