#pragma once

// What the peer programs share: our window's layout, the run's constants, and the result line.
// Each peer shows the same window as Tarrowby (client area, image area, button and two labels at
// our positions and sizes) in its own toolkit's way, so that start-up and memory compare like
// with like.

#include <cstdint>
#include <string>

#include <time.h>

namespace Peer {

struct TBox {
    int X = 0;
    int Y = 0;
    int W = 0;
    int H = 0;
    [[nodiscard]] constexpr bool Contains(int x, int y) const { return x >= X && x < X + W && y >= Y && y < Y + H; }
};

constexpr const char* TITLE = "Form1";
constexpr int CLIENT_WIDTH = 649;
constexpr int CLIENT_HEIGHT = 589;
constexpr TBox IMAGE{0, 0, 640, 480};
constexpr TBox BUTTON{16, 496, 80, 49};
constexpr TBox LABEL1{144, 504, 337, 15};
constexpr TBox LABEL2{144, 528, 329, 15};
constexpr int LABEL_FONT_PX = 14;
constexpr int BUTTON_FONT_PX = 12;
// The window's background, as our default style has it.
constexpr std::uint32_t BACKGROUND = 0xFFF0F0F0;

// The work bitmap and the run: 640 x 480 pixels, each fill 100 passes of half-transparent red.
constexpr int BMP_WIDTH = 640;
constexpr int BMP_HEIGHT = 480;
constexpr int PASSES = 100;
constexpr std::uint32_t FILL_COLOR = 0x80FF0000;

// The wall-clock time now (CLOCK_REALTIME), for ResultLine.
[[nodiscard]] timespec Now();

// One result line: the local start time, two spaces, the local time now, each as
// "hh:mm:ss zzz" (hours 00-23, milliseconds truncated).
[[nodiscard]] std::string ResultLine(const timespec& start);

} // namespace Peer
