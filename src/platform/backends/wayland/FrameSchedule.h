#pragma once

#include "backends/wayland/OutputScales.h"

#include <cstddef>
#include <vector>

namespace Fw {

// The most memory one picture of a window may take: an 8K screen's (7680 x 4320) with room to
// spare. A compositor that asks for more gets less.
constexpr std::size_t MAX_PICTURE_BYTES = std::size_t{256} << 20;

// The largest content, in logical pixels, that a window drawn at `scale` takes, whatever the
// compositor asks for: no larger than the largest output (`outputs`, a side of 0 where no output
// has told it) unless the window asks for more itself (`own`), and never a picture of more than
// MAX_DEVICE_SIDE device pixels a side or MAX_PICTURE_BYTES. `scale` is clamped to MAX_SCALE.
[[nodiscard]] TSize LargestContent(TSize outputs, TSize own, float scale);
// The device pixels of a picture of `logical` pixels at `scale`: rounded, at least 1 and at most
// MAX_DEVICE_SIDE a side, computed without overflow for any input.
[[nodiscard]] TSize DeviceSize(TSize logical, float scale);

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
    // a commit of its own (CommitDue). A size beyond `largest` is taken as `largest`.
    void Configure(int width, int height, bool floating, float scale, TSize largest);
    // The window's size, clamped to `largest` (the scale or the outputs changed since it was set).
    void Limit(TSize largest);
    // What libdecor frames now: a configure is answered at once (its serial acknowledged) with
    // the size libdecor had, so that a storm of them costs no drawing of the title bar each;
    // the size of the last one is given to libdecor only with the next picture.
    [[nodiscard]] TSize Decorated() const { return FDecorated; }
    // libdecor was given the window's size.
    void DecorationCommitted() { FDecorated = {FWidth, FHeight}; }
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
    TSize FDecorated;
    bool FConfigured = false;
    bool FNeedsPaint = false;
    bool FFramePending = false;
    bool FCommitDue = false;
};

} // namespace Fw
