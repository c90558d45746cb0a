// Which X11 module a program takes, which files and folders it refuses, and which stamps: on
// files and folders made here, with the real module, modules that must never run and one of
// another build.

#include "backends/X11ModuleLoader.h"
#include "backends/X11ModuleStamp.h"
#include "core/Exceptions.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A folder of the test's own under /tmp (a sticky folder: safe for what it holds), removed at the end.
class TScratch {
public:
    // Makes the folder with a name of its own, so that tests running at the same time do not meet.
    // mkdtemp writes the final name over the X's, which is why the pattern is a string that can be
    // changed.
    TScratch()
    {
        std::string pattern = (fs::temp_directory_path() / "tarrowby-loader-XXXXXX").string();
        Path = mkdtemp(pattern.data());
        // mkdtemp makes the folder 0700; the cases start from 0755, the usual mode of an installed
        // folder.
        fs::permissions(Path, fs::perms(0755));
    }
    // A copy would remove the same folder a second time, or while the other still uses it.
    TScratch(const TScratch&) = delete;
    TScratch& operator=(const TScratch&) = delete;
    ~TScratch()
    {
        // An exception leaving a destructor would end the program, so a failed removal is passed
        // over and the folder stays behind.
        std::error_code ignored;
        fs::remove_all(Path, ignored);
    }
    fs::path Path;
};

// `source` copied to `target`, its folders made, with `mode`.
void Place(const fs::path& source, const fs::path& target, fs::perms mode = fs::perms(0644))
{
    fs::create_directories(target.parent_path());
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    // copy_file carries over the mode of the source, which depends on how the build tree was made;
    // the mode is therefore set outright.
    fs::permissions(target, mode);
}

// Runs `call` and gives the text of the platform error it throws. A call that succeeds gives "(no
// error)", in which a search for an expected part fails; an exception of another type passes
// through and fails the test.
std::string Message(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Fw::EPlatformError& error) {
        return error.what();
    }
    return "(no error)";
}

// The effective user is the one that decides whether chown may give files away.
bool Root()
{
    return geteuid() == 0;
}

// Only the folders are made, no program and no module: the choice is made from the paths. Each
// case changes the program and the name of the build tree, while the two module paths stay as they
// are.
TEST(ChooseX11Module, ProgramsOfTheBuildTreeTakeItsModuleAndEveryOtherTheInstalledOne)
{
    const TScratch scratch;
    fs::create_directories(scratch.Path / "build" / "src");
    fs::create_directory(scratch.Path / "build2");
    // A second name for the build tree, to show that the two are compared as folders and not as
    // text.
    fs::create_directory_symlink(scratch.Path / "build", scratch.Path / "link");
    const std::string tree = (scratch.Path / "build").string();
    const Fw::TX11ModulePlaces places{"/usr/lib/tarrowby/tarrowby-x11.so", tree, tree + "/tarrowby-x11.so"};
    struct Case {
        std::string Program;
        std::string TreeAs;
        std::string Expected;
    };
    // "build2/Tarrowby" begins with the same characters as the tree "build", so a plain comparison
    // of beginnings would wrongly give it the built module. A tree that no longer exists holds no
    // program, and the installed module is taken.
    const std::vector<Case> cases = {
        {tree + "/src/Tarrowby", tree, places.Built},
        {tree + "/Tarrowby", (scratch.Path / "link").string(), places.Built},  // the tree named through a link
        {(scratch.Path / "build2" / "Tarrowby").string(), tree, places.Installed},  // a sibling with the same start
        {(scratch.Path / "Tarrowby").string(), tree, places.Installed},
        {"/usr/bin/Tarrowby", tree, places.Installed},
        {tree + "/src/Tarrowby", (scratch.Path / "gone").string(), places.Installed},  // the tree was removed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Program + " with the build tree " + c.TreeAs);
        Fw::TX11ModulePlaces asBuilt = places;
        asBuilt.BuildTree = c.TreeAs;
        EXPECT_EQ(Fw::ChooseX11Module(c.Program, asBuilt), c.Expected);
    }
}

// Every case starts from the same layout, which passes, and Arrange then changes it. The result is
// empty when nothing is wrong; otherwise it must hold both the path at fault and the reason.
TEST(WhyReplaceable, FilesAndFoldersThatAnotherUserCouldReplaceAreNamed)
{
    struct Case {
        const char* Name;
        std::function<void(const fs::path& top)> Arrange;  // around top/lib/module.so, all 0755 and 0644
        const char* Path;                                   // what is checked, under top
        const char* Named;                                  // under top; nullptr: nothing is wrong
        const char* Why;
        // Giving a file to another user or group takes root, so these cases are left out for
        // anyone else.
        bool RootOnly;
    };
    // In a sticky folder (01777) an entry can be renamed or removed only by its owner, the
    // folder's owner or root. Others may add files there but not exchange the module, so that case
    // passes where 0777 does not.
    const std::vector<Case> cases = {
        {"safe", [](const fs::path&) {}, "lib/module.so", nullptr, "", false},
        {"folder anyone can write", [](const fs::path& t) { fs::permissions(t / "lib", fs::perms(0777)); },
         "lib/module.so", "lib", "can be written by every user", false},
        {"file anyone can write", [](const fs::path& t) { fs::permissions(t / "lib/module.so", fs::perms(0666)); },
         "lib/module.so", "lib/module.so", "can be written by every user", false},
        {"sticky folder anyone can write",
         [](const fs::path& t) { fs::permissions(t / "lib", fs::perms(01777)); }, "lib/module.so", nullptr, "", false},
        {"a folder reached through a link, in a folder anyone can write",
         [](const fs::path& t) {
             // The path checked, lib/link/module.so, shows only folders of mode 0755 by name. The
             // link leads to open/real, and whoever can write "open" can put another "real" in its
             // place, so the folders behind the link have to be checked too.
             fs::create_directories(t / "open/real");
             fs::rename(t / "lib/module.so", t / "open/real/module.so");
             fs::permissions(t / "open", fs::perms(0777));
             fs::create_directory_symlink(t / "open/real", t / "lib/link");
         },
         "lib/link/module.so", "open", "can be written by every user", false},
        {"not a file", [](const fs::path&) {}, "lib", "lib", "is not a regular file", false},
        {"missing", [](const fs::path&) {}, "lib/other.so", "lib/other.so", "cannot be resolved", false},
        {"file of another user", [](const fs::path& t) { EXPECT_EQ(chown((t / "lib/module.so").c_str(), 65534, 65534), 0); },
         "lib/module.so", "lib/module.so", "neither root nor the user running the program", true},
        {"folder of another user", [](const fs::path& t) { EXPECT_EQ(chown((t / "lib").c_str(), 65534, 65534), 0); },
         "lib/module.so", "lib", "neither root nor the user running the program", true},
        // nogroup is the primary group of the user nobody: its write permission lets nobody in.
        {"folder a group with another user can write",
         [](const fs::path& t) {
             // The owner stays root and others cannot write under 0775, so the group is the only
             // possible reason.
             EXPECT_EQ(chown((t / "lib").c_str(), 0, 65534), 0);
             fs::permissions(t / "lib", fs::perms(0775));
         },
         "lib/module.so", "lib", "can be written by the group", true},
        {"file a group with another user can write",
         [](const fs::path& t) {
             // The same for the file itself: 0664 in a folder that stays 0755, so the file must be
             // the one named.
             EXPECT_EQ(chown((t / "lib/module.so").c_str(), 0, 65534), 0);
             fs::permissions(t / "lib/module.so", fs::perms(0664));
         },
         "lib/module.so", "lib/module.so", "can be written by the group", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.RootOnly && !Root())
            continue;
        // New for each case, since Arrange leaves changed modes, owners and links behind.
        const TScratch scratch;
        fs::create_directory(scratch.Path / "lib");
        // Set outright because the umask of whoever runs the test shapes the mode of a new folder;
        // the same goes for the file below.
        fs::permissions(scratch.Path / "lib", fs::perms(0755));
        std::ofstream(scratch.Path / "lib/module.so") << "module";
        fs::permissions(scratch.Path / "lib/module.so", fs::perms(0644));
        c.Arrange(scratch.Path);
        const std::string why = Fw::WhyReplaceable((scratch.Path / c.Path).string());
        if (c.Named == nullptr) {
            EXPECT_EQ(why, "");
        } else {
            EXPECT_NE(why.find((scratch.Path / c.Named).string()), std::string::npos) << why;
            EXPECT_NE(why.find(c.Why), std::string::npos) << why;
        }
    }
}

// A group that holds no one but the owner (such as the group of a user's own, which Debian gives
// every user): its write permission is the owner's alone.
TEST(WhyReplaceable, AFolderOfAGroupWithNoOneElseIsSafe)
{
    if (!Root())
        GTEST_SKIP() << "needs root to give a folder to another group";
    // gr_mem is a list ended by a null pointer, so a null first entry means that the group lists
    // no members.
    const group* staff = getgrnam("staff");
    if (staff == nullptr || staff->gr_mem[0] != nullptr)
        GTEST_SKIP() << "no empty group staff here";
    const TScratch scratch;
    // Owner root and mode 0775, just as in the nogroup case that is refused above: what differs is
    // who belongs to the group, not the mode.
    ASSERT_EQ(chown(scratch.Path.c_str(), 0, staff->gr_gid), 0);
    fs::permissions(scratch.Path, fs::perms(0775));
    std::ofstream(scratch.Path / "module.so") << "module";
    EXPECT_EQ(Fw::WhyReplaceable((scratch.Path / "module.so").string()), "");
}

// Gives each test a scratch folder and a marker path inside it. The marker modules write to that
// path as soon as they are loaded, so a marker file that exists means that module code ran. The
// file is not created here, and Scratch removes it with the folder.
class TLoadX11ModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Marker = Scratch.Path / "marker";
        // Has to be set before any load, because a marker module reads it in its constructor,
        // while dlopen is still running.
        setenv("TARROWBY_TEST_MARKER", Marker.c_str(), 1);
    }

    void TearDown() override
    {
        // The path lies in a folder about to be removed, so later tests must not inherit it.
        unsetenv("TARROWBY_TEST_MARKER");
    }

    // Loading `path` fails with a message that holds each of `parts`, and runs none of its code.
    void ExpectRefused(const fs::path& path, const std::vector<std::string>& parts)
    {
        // The program's own stamp is what the module is compared with. The entry is dropped, since
        // a load that succeeds already fails the checks through "(no error)".
        const std::string message = Message([&] { (void)Fw::LoadX11Module(path.string(), Fw::X11_MODULE_STAMP); });
        for (const std::string& part : parts)
            EXPECT_NE(message.find(part), std::string::npos) << message;
        // A constructor runs inside dlopen, so this holds only if the refusal comes before the
        // module is opened. The marker is not cleared between calls, so code run by an earlier
        // call in the same test shows here too.
        EXPECT_FALSE(fs::exists(Marker)) << "the module's code ran";
    }

    TScratch Scratch;
    fs::path Marker;
};

TEST_F(TLoadX11ModuleTest, TheRealModuleLoadsAndGivesItsEntry)
{
    const fs::path module = Scratch.Path / "lib/tarrowby-x11.so";
    // Copied into a folder with known modes, so that those of the build tree play no part.
    Place(X11_MODULE, module);
    EXPECT_EQ(Fw::ReadX11ModuleStamp(module.string()), Fw::X11_MODULE_STAMP);
    EXPECT_NE(Fw::LoadX11Module(module.string(), Fw::X11_MODULE_STAMP), nullptr);
}

TEST_F(TLoadX11ModuleTest, AMissingFileIsNamed)
{
    // Nothing is placed: even the folder "lib" does not exist, and the message must still give the
    // full path.
    ExpectRefused(Scratch.Path / "lib/tarrowby-x11.so",
                  {"the X11 module is missing: " + (Scratch.Path / "lib/tarrowby-x11.so").string()});
}

TEST_F(TLoadX11ModuleTest, AModuleOfAnotherBuildIsRefusedNamingBothStamps)
{
    const fs::path module = Scratch.Path / "lib/tarrowby-x11.so";
    Place(SKEWED_MODULE, module);
    ExpectRefused(module, {module.string(), "another version of the program", "its stamp is 5ca1ab1e5ca1ab1e",
                           std::string("the program's ") + Fw::X11_MODULE_STAMP});

    // The real module with its stamp changed in the file, as another build of the seam would have it.
    std::string bytes;
    {
        std::ifstream in(X11_MODULE, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::size_t at = bytes.find(Fw::X11_MODULE_STAMP);
    // Without the stamp in the file there would be nothing to change, and replace would throw on
    // npos.
    ASSERT_NE(at, std::string::npos);
    // Sixteen characters for sixteen: a different length would shift everything behind it and
    // leave a broken file instead of one with another stamp.
    bytes.replace(at, 16, "0123456789abcdef");
    // Writing over the existing file keeps the 0644 that Place gave it, so the stamp stays the
    // only ground for refusal.
    std::ofstream(module, std::ios::binary | std::ios::trunc) << bytes;
    ExpectRefused(module, {"its stamp is 0123456789abcdef", std::string("the program's ") + Fw::X11_MODULE_STAMP});
}

TEST_F(TLoadX11ModuleTest, AModuleWithoutStampOrNoModuleAtAllIsRefused)
{
    const fs::path module = Scratch.Path / "lib/tarrowby-x11.so";
    Place(UNSTAMPED_MODULE, module);
    ExpectRefused(module, {module.string(), "carries no stamp"});
    // Same path and mode, but no shared object at all: the message must say so and not speak of a
    // missing stamp.
    std::ofstream(module, std::ios::trunc) << "not a module";
    ExpectRefused(module, {"cannot load the X11 module " + module.string() + ": not a shared object"});
}

TEST_F(TLoadX11ModuleTest, AModuleAnotherUserCouldHavePlantedNeverRuns)
{
    // Stamped as this build's: the stamp tells builds apart, it does not keep anyone out.
    const fs::path module = Scratch.Path / "open/tarrowby-x11.so";
    Place(PLANTED_MODULE, module);
    // The file itself is still 0644, so the folder is what must be named.
    fs::permissions(Scratch.Path / "open", fs::perms(0777));
    ExpectRefused(module, {"refusing to load the X11 module " + module.string(),
                           "the folder " + (Scratch.Path / "open").string() + " can be written by every user"});
    // The folder is put right first, so that the second refusal can come only from the file.
    fs::permissions(Scratch.Path / "open", fs::perms(0755));
    // 0646 lets others write but not the group, so the reason must be "every user".
    fs::permissions(module, fs::perms(0646));
    ExpectRefused(module, {"the file " + module.string() + " can be written by every user"});
}

} // namespace
