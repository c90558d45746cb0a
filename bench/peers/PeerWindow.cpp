/*
 * Reads the wall clock and formats start and end times as local time.
 */
#include "PeerWindow.h"

#include <cstdio>

namespace Peer {

namespace {

std::string TimeText(const timespec& t)
{
    tm local{};
    localtime_r(&t.tv_sec, &local);
    char text[32];
    // Milliseconds are truncated: 1999999 ns prints as 001.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d %03ld", local.tm_hour, local.tm_min, local.tm_sec,
                  t.tv_nsec / 1000000);
    return text;
}

} // namespace

timespec Now()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

std::string ResultLine(const timespec& start)
{
    std::string line = TimeText(start);
    line += "  ";
    // The end time is taken here, at the call.
    line += TimeText(Now());
    return line;
}

} // namespace Peer
