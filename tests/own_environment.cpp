// Every test and benchmark process starts from an environment of its own, so
// that nothing it sees depends on the login that runs it: its runtime
// directory (the doors' attach sockets), its temporary directory, HOME, the
// locale, the terminal type and the shell are set here, and no GABBLERY_*
// setting of the login is inherited. The process makes one scratch directory
// for them under /tmp, whatever TMPDIR says, so a socket path stays short, and
// removes it when it ends. Doors started by the end-to-end harness inherit it.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

extern char** environ;

namespace {

struct OwnEnvironment {
    pid_t owner = ::getpid();
    std::filesystem::path root;

    OwnEnvironment() {
        char tmpl[] = "/tmp/gabblery-test-XXXXXX";
        if (!::mkdtemp(tmpl)) fail(tmpl);
        root = tmpl;
        // Others may pass through, as through /tmp: a test that connects to a
        // door's socket as another user reaches the check of the door itself.
        if (::chmod(tmpl, 0755) != 0) fail(tmpl);
        std::vector<std::string> inherited;
        for (char** e = environ; *e; ++e) {
            const std::string_view entry(*e);
            const std::string_view name = entry.substr(0, entry.find('='));
            if (name.starts_with("GABBLERY_") || name.starts_with("LC_") || name == "LANGUAGE" || name == "COLUMNS" ||
                name == "LINES")
                inherited.emplace_back(name);
        }
        for (const std::string& name : inherited) ::unsetenv(name.c_str());
        ::setenv("XDG_RUNTIME_DIR", made("run", 0700).c_str(), 1);
        ::setenv("TMPDIR", made("tmp", 01777).c_str(), 1);
        ::setenv("HOME", made("home", 0700).c_str(), 1);
        ::setenv("LANG", "C.UTF-8", 1);
        ::setenv("TERM", "xterm", 1);
        ::setenv("SHELL", "/bin/sh", 1);
    }
    ~OwnEnvironment() {
        // A forked child that ends through exit() leaves the directory to its parent.
        if (::getpid() != owner) return;
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    OwnEnvironment(const OwnEnvironment&) = delete;
    OwnEnvironment& operator=(const OwnEnvironment&) = delete;

    std::string made(const char* name, mode_t mode) const {
        const std::string dir = (root / name).string();
        if (::mkdir(dir.c_str(), 0700) != 0 || ::chmod(dir.c_str(), mode) != 0) fail(dir.c_str());
        return dir;
    }
    [[noreturn]] static void fail(const char* path) {
        std::perror(path);
        std::_Exit(1);
    }
};

const OwnEnvironment own_environment;

}  // namespace
