// Where the bridge looks for its buses: only addresses it can reach without running a program or
// resolving a name, and the per-user session bus only in a runtime folder that is the user's alone.

#include "backends/atspi/Bus.h"
#include "core/RuntimeFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(BusAddress, OnlyLocalSocketsAndNumericTcpAreUsed)
{
    struct TCase {
        const char* Address;
        bool Used;
    };
    const TCase cases[] = {
        {"unix:path=/run/user/1000/bus", true},
        {"unix:abstract=/tmp/dbus-x,guid=0123", true},
        {"tcp:host=127.0.0.1,port=4711", true},
        {"tcp:host=::1,port=4711,family=ipv6", true},
        {"unix:path=/a;tcp:host=10.0.0.1,port=1", true},
        // A name is resolved, and a resolver may not answer: never on the UI thread.
        {"tcp:host=localhost,port=4711", false},
        {"tcp:host=bus.example.org,port=4711", false},
        {"tcp:host=127.0.0.1,port=dbus", false},
        {"tcp:host=%31%32%37.0.0.1,port=4711", false},
        {"tcp:port=4711", false},
        {"tcp:host=127.0.0.1", false},
        {"nonce-tcp:host=127.0.0.1,port=4711,noncefile=/tmp/n", false},
        {"nonce-tcp:host=bus.example.org,port=4711", false},
        {"unix:path=/a;tcp:host=bus.example.org,port=1", false},
        // Programs to run, and nothing at all.
        {"unixexec:path=/usr/bin/touch", false},
        {"autolaunch:", false},
        {"disabled:", false},
        {"", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Address);
        EXPECT_EQ(Fw::IsPlainBusAddress(c.Address), c.Used);
    }
}

TEST(RuntimeFolder, OnlyAFolderOfTheUsersOwnThatNoOneElseMayWriteTo)
{
    char made[] = "/tmp/tarrowby-runtime-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string base = made;
    struct TCase {
        const char* Name;
        mode_t Mode;
        bool Private;
    };
    const TCase cases[] = {
        {"private", 0700, true},  {"readable", 0755, true},        {"group-writable", 0770, false},
        {"shared", 01777, false}, {"others-writable", 0703, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string folder = base + "/" + c.Name;
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.Mode), 0);
        EXPECT_EQ(Fw::IsPrivateFolder(folder), c.Private);
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        EXPECT_EQ(Fw::UserRuntimeFolder(), c.Private ? folder : "");
    }
    // Not a folder, or not named by an absolute path.
    const std::string file = base + "/file";
    ASSERT_TRUE(std::ofstream(file).good());
    EXPECT_FALSE(Fw::IsPrivateFolder(file));
    EXPECT_FALSE(Fw::IsPrivateFolder("tmp"));
    EXPECT_FALSE(Fw::IsPrivateFolder(""));
    // Another user's folder, however closed (only root can make one).
    if (geteuid() == 0) {
        const std::string other = base + "/other";
        ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
        ASSERT_EQ(chown(other.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(Fw::IsPrivateFolder(other));
    }
    unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(base);
}

} // namespace
