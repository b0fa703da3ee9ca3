// What the tests run in: an environment the test process made for itself,
// and doors that get the settings a test gives them, whatever the login had.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "harness.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A door's environment, read from /proc once it runs (and so has exec'd).
std::multimap<std::string, std::string> environment_of(pid_t pid) {
    const std::string bytes = read_file("/proc/" + std::to_string(pid) + "/environ");
    std::multimap<std::string, std::string> env;
    for (size_t at = 0; at < bytes.size();) {
        const size_t end = bytes.find('\0', at);
        const std::string entry = bytes.substr(at, end - at);
        const size_t eq = entry.find('=');
        env.emplace(entry.substr(0, eq), eq == std::string::npos ? "" : entry.substr(eq + 1));
        at = end == std::string::npos ? bytes.size() : end + 1;
    }
    return env;
}

TEST(TestEnvironment, TheDirectoriesAndLocaleAreTheTestsOwn) {
    // A runtime directory and HOME of its own, a temporary directory like /tmp.
    for (const auto& [name, mode] : {std::pair{"XDG_RUNTIME_DIR", 0700u}, {"TMPDIR", 01777u}, {"HOME", 0700u}}) {
        const char* value = std::getenv(name);
        ASSERT_NE(value, nullptr) << name;
        struct stat st {};
        ASSERT_EQ(::lstat(value, &st), 0) << name << "=" << value;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << name;
        EXPECT_EQ(st.st_mode & 07777, mode) << name;
        EXPECT_EQ(st.st_uid, ::geteuid()) << name;
        // All three in one scratch directory of this process.
        EXPECT_EQ(fs::path(value).parent_path(), fs::path(std::getenv("HOME")).parent_path()) << name;
    }
    TempDir scratch;
    EXPECT_EQ(scratch.path.parent_path(), fs::path(std::getenv("TMPDIR")));
    EXPECT_STREQ(std::getenv("LANG"), "C.UTF-8");
    EXPECT_EQ(std::getenv("LC_ALL"), nullptr);
    EXPECT_EQ(std::getenv("GABBLERY_CONSOLE"), nullptr);
}

// A login's settings (here put into the test's own environment) never win
// over the ones a test gives its door, and its GABBLERY_* never reach it.
TEST(TestEnvironment, TheDoorGetsTheTestsSettingsInPlaceOfTheLogins) {
    struct Saved {
        std::string xdg = std::getenv("XDG_RUNTIME_DIR");
        ~Saved() {
            ::setenv("XDG_RUNTIME_DIR", xdg.c_str(), 1);
            ::setenv("TERM", "xterm", 1);
            ::unsetenv("GABBLERY_CONSOLE");
        }
    } saved;
    ::setenv("XDG_RUNTIME_DIR", "/run/user/login", 1);
    ::setenv("TERM", "vt100", 1);
    ::setenv("GABBLERY_CONSOLE", "none", 1);

    DoorSite site;
    VirtualTerminal term;
    DoorOptions o = site.options(term);
    o.args.push_back("/L");
    o.env = {{"XDG_RUNTIME_DIR", ""}, {"GABBLERY_RUNTIME_DIR", site.dir.file("run")}};
    DoorProcess door(o);
    ASSERT_TRUE(door.wait_for(term, [&] { return term.contains("Please enter your name"); }));
    const auto env = environment_of(door.pid());
    EXPECT_EQ(env.count("XDG_RUNTIME_DIR"), 1u);
    EXPECT_EQ(env.find("XDG_RUNTIME_DIR")->second, "");
    EXPECT_EQ(env.count("TERM"), 1u);
    EXPECT_EQ(env.find("TERM")->second, "xterm");
    EXPECT_EQ(env.count("GABBLERY_CONSOLE"), 0u);
    ASSERT_EQ(env.count("GABBLERY_RUNTIME_DIR"), 1u);
    EXPECT_EQ(env.find("GABBLERY_RUNTIME_DIR")->second, site.dir.file("run"));
}

}  // namespace
}  // namespace e2e
