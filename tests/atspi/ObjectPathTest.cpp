// The bridge's object paths are read exactly as it writes them: anything else names no object.

#include "backends/atspi/ObjectPath.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Accepted numbers carry no sign, space or leading zero and go up to 2147483647. Window 0 is
// refused while node 0 is accepted, so "w0n0" names nothing and "w1n0" does. Nothing may follow
// the last digit or the word "root".
TEST(ObjectPath, ReadExactlyAsWritten)
{
    struct Case {
        std::string Path;
        std::optional<Fw::TObjectPath> Expected;
    };
    const std::string w = "/org/a11y/atspi/accessible/w";
    const Case cases[] = {
        {"/org/a11y/atspi/accessible/root", Fw::TObjectPath{0, 0}},
        {w + "1n0", Fw::TObjectPath{1, 0}},
        {w + "12n34", Fw::TObjectPath{12, 34}},
        {w + "2147483647n2147483647", Fw::TObjectPath{2147483647, 2147483647}},
        {w + "1n0x", std::nullopt},
        {w + "1n", std::nullopt},
        {w + "n0", std::nullopt},
        {w + "0n0", std::nullopt},
        {w + "01n0", std::nullopt},
        {w + "1n00", std::nullopt},
        {w + "1n-1", std::nullopt},
        {w + "+1n0", std::nullopt},
        {w + "1n 0", std::nullopt},
        {w + "2147483648n0", std::nullopt},
        {w + "1n4294967296", std::nullopt},
        {"/org/a11y/atspi/accessible/root/x", std::nullopt},
        {"/org/a11y/atspi/accessible", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(Fw::ParseObjectPath(c.Path), c.Expected);
        // The round trip: a path that was accepted must come back from NodePath character for
        // character, as {12, 34} gives "w12n34" after the same prefix. Results that are the
        // application are left out.
        if (c.Expected && !c.Expected->IsApplication()) {
            EXPECT_EQ(Fw::NodePath(c.Expected->Window, c.Expected->Node), c.Path);
        }
    }
}

} // namespace
