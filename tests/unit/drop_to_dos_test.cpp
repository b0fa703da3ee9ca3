/*
 * Presses Alt-D while the door waits for a key and checks what the sysop, the caller and the door
 * see around the shell that starts. The fixture points SHELL at a small script, whose traces (a
 * marker file, a moved directory, bytes in a FIFO) tell whether and how it ran, and attaches a
 * terminal that records when it was suspended and resumed. Screens are saved before the key and
 * compared afterwards. Working directory, SHELL and console belong to the whole process, so
 * TearDown puts them back.
 */
#include "runtime/drop_to_dos.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "../temp_dir.hpp"
#include "platform/shell.hpp"
#include "sysop_fixture.hpp"

namespace {
namespace fs = std::filesystem;

// A sysop's terminal on /dev/null: a real descriptor for the shell, and a
// record of how the door handed it over.
struct ShellTerminal final : platform::SysopTerminal {
    int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    std::string output;
    int suspends = 0;
    int resumes = 0;
    // Where the output written after suspend() begins, so that a test can look for the clearing in
    // that part alone.
    std::size_t output_at_suspend = 0;
    std::optional<platform::Screen> screen_at_suspend;
    ~ShellTerminal() override { ::close(fd); }
    void write(std::string_view bytes) override { output.append(bytes); }
    std::size_t read(std::uint8_t*, std::size_t) override { return 0; }
    int input_fd() const override { return fd; }
    platform::TermSize size() const override { return {}; }
    void suspend() override {
        ++suspends;
        output_at_suspend = output.size();
        screen_at_suspend = platform::console().screen;
    }
    void resume() override { ++resumes; }
};

// The caller's line on a FIFO, so that a shell can type as the caller.
struct FifoLine final : platform::CallerLine {
    int fd;
    // Non-blocking, since a read-only open of a FIFO would otherwise wait for a writer, and the
    // shell that writes starts only later.
    explicit FifoLine(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~FifoLine() override { ::close(fd); }
    void send(std::string_view) override {}
    std::size_t receive(std::uint8_t* buffer, std::size_t size) override {
        const ssize_t n = ::read(fd, buffer, size);
        // An idle line (-1) and one without a writer (0) both count as nothing received.
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    bool carrier() override { return true; }
    bool clear_to_send() override { return true; }
    int input_fd() const override { return fd; }
};

class DropToDos : public SysopFixture {
protected:
    TempDir work;     // the door's working directory
    TempDir scripts;  // shells, and what they leave behind
    // Borrowed: the object is handed over to console_attach, so this pointer must not be used once
    // another terminal is attached.
    ShellTerminal* terminal = nullptr;
    platform::Screen local_before;
    platform::Screen caller_before;
    fs::path old_cwd = fs::current_path();
    // Empty when SHELL was not set, so that TearDown can unset it again instead of leaving an
    // empty string.
    std::optional<std::string> old_shell;

    void SetUp() override {
        SysopFixture::SetUp();
        if (const char* s = std::getenv("SHELL")) old_shell = s;
        fs::current_path(work.path);
        attach_terminal(true);
    }
    void TearDown() override {
        platform::console_attach(nullptr, false);
        // Leaves the working directory before the TempDir members are destroyed with the fixture.
        fs::current_path(old_cwd);
        if (old_shell)
            ::setenv("SHELL", old_shell->c_str(), 1);
        else
            ::unsetenv("SHELL");
        SysopFixture::TearDown();
    }

    void attach_terminal(bool sysop_known) {
        auto t = std::make_unique<ShellTerminal>();
        terminal = t.get();
        platform::console_attach(std::move(t), sysop_known);
    }
    // SHELL becomes a script with these lines.
    void shell_script(const std::string& body) {
        const std::string path = scripts.file("shell.sh");
        scripts.write("shell.sh", "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
        ::setenv("SHELL", path.c_str(), 1);
    }
    void take_screens() {
        draw_door_screen();
        local_before = screen();
        caller_before = caller_view();
    }
    // Gives "" as well when the script never wrote the file.
    std::string marker() const {
        std::ifstream f(scripts.file("marker"));
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

TEST_F(DropToDos, ShellRunsOnTheSysopsTerminalAndTheDoorGoesOnWhereItWas) {
    // The script changes its own directory and proves it with "/"; the door must still be in
    // `work` afterwards.
    shell_script("cd / && pwd > '" + scripts.file("marker") + "'");
    take_screens();
    const std::size_t sent_before = line.sent.size();
    type_keys(alt_d() + "z");
    EXPECT_EQ(door_read_key(), 'z');

    EXPECT_EQ(marker(), "/\n");
    EXPECT_EQ(fs::current_path(), fs::canonical(work.path));
    EXPECT_EQ(terminal->suspends, 1);
    EXPECT_EQ(terminal->resumes, 1);
    ASSERT_TRUE(terminal->screen_at_suspend);
    EXPECT_EQ(text_of(*terminal->screen_at_suspend, 1), "Type EXIT to return to the door.....");
    for (int row = 2; row <= 23; ++row) EXPECT_EQ(text_of(*terminal->screen_at_suspend, row), "") << row;
    // Afterwards the terminal is cleared, so that the next frame draws it all.
    EXPECT_NE(terminal->output.find("\x1b[2J", terminal->output_at_suspend), std::string::npos);

    const std::string told =
        "\x1b[0;1;33;40m\x1b[0;37;40m\r\n\x1b[0;1;33;40mYour sysop has dropped to DOS.....\x1b[0;37;40m\r\n";
    // Compares just the start of what was sent, since the caller's screen is drawn again after
    // this notice.
    EXPECT_EQ(line.sent.substr(sent_before, told.size()), told);
    EXPECT_EQ(line.sent.find("Type EXIT"), std::string::npos);
    EXPECT_TRUE(same_screen(local_before, screen()));
    EXPECT_TRUE(same_screen(caller_before, caller_view()));
    EXPECT_EQ(screen().attr, local_before.attr);
}

TEST_F(DropToDos, ADirectoryThatCannotBeEnteredAgainIsAFatalError) {
    const fs::path gone = work.path.string() + ".gone";
    // With the directory moved away while the shell runs, the door's return to it fails with
    // ENOENT, which is the 2 looked for on the screen below.
    shell_script("mv '" + work.path.string() + "' '" + gone.string() + "'");
    type_keys(alt_d());
    int code = -1;
    try {
        door_read_key();
    } catch (const Halted& h) {
        code = h.code;
    }
    // Put back before the checks, so that `work` exists again for its own cleanup.
    fs::rename(gone, work.path);
    EXPECT_EQ(code, ENOENT);
    bool reported = false;
    for (int row = 1; row <= 23; ++row) reported = reported || row_text(row).find("I/O error 2") != std::string::npos;
    EXPECT_TRUE(reported);
}

TEST_F(DropToDos, NothingStartsAndNothingShowsWithoutTheSysopsTerminalOrAShell) {
    const struct {
        const char* name;
        bool terminal;
        bool sysop_known;
        bool shell_exists;
    } cases[] = {
        {"headless console", false, false, true},
        {"a terminal not known to be the sysop's", true, false, true},
        {"no shell", true, true, false},
    };
    for (const auto& c : cases) {
        shell_script("touch '" + scripts.file("marker") + "'");
        // shell_script() has just set SHELL, so this case overrides it with a path where no file
        // exists.
        if (!c.shell_exists) ::setenv("SHELL", scripts.file("missing").c_str(), 1);
        platform::console_attach(nullptr, false);
        terminal = nullptr;
        if (c.terminal) attach_terminal(c.sysop_known);
        line.sent.clear();
        take_screens();
        const std::string sent_before = line.sent;
        // Alt-D must be swallowed even when no shell starts: the first key that comes back is 'z'.
        type_keys(alt_d() + "z");
        EXPECT_EQ(door_read_key(), 'z') << c.name;
        EXPECT_FALSE(scripts.has("marker")) << c.name;
        EXPECT_EQ(line.sent, sent_before) << c.name;
        EXPECT_TRUE(same_screen(local_before, screen())) << c.name;
        if (terminal) {
            EXPECT_EQ(terminal->suspends, 0) << c.name;
        }
    }
}

TEST_F(DropToDos, WhatTheCallerTypesDuringTheShellIsReadAfterwardsInOrder) {
    const std::string fifo = scripts.file("line");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reading end must be open before the script runs, because the shell's open for writing
    // waits for a reader. It also keeps 'abc' in the FIFO after the shell has ended.
    FifoLine caller(fifo);
    serial_attach(&caller);
    shell_script("printf 'abc' > '" + fifo + "'");
    type_keys(alt_d());
    std::string read;
    for (int i = 0; i < 3; ++i) read.push_back(static_cast<char>(door_read_key()));
    EXPECT_EQ(read, "abc");
    EXPECT_EQ(terminal->resumes, 1);
}

TEST_F(DropToDos, AltDInsideSysopChatReturnsToTheChatScreen) {
    shell_script("touch '" + scripts.file("marker") + "'");
    take_screens();
    std::string chat_row, divider;
    type_keys(f10() + "hi" + alt_d() + "!");
    // By this time the keys above have been handled, so row 1 shows "hi!", typed on both sides of
    // the shell. Esc then leaves the chat, and 'z' is what door_read_key() returns.
    fake_clock.at(5000, [&] {
        chat_row = row_text(1);
        divider = row_text(11);
        type_keys("\x1bz");
    });
    EXPECT_EQ(door_read_key(), 'z');
    EXPECT_TRUE(scripts.has("marker"));
    EXPECT_EQ(chat_row, "hi!");
    EXPECT_NE(divider.find("[ Chat Mode ]"), std::string::npos);
    EXPECT_TRUE(same_screen(local_before, screen()));
    EXPECT_TRUE(same_screen(caller_before, caller_view()));
}

// An unset or empty setting falls back to /bin/sh, while a missing path, a directory or a file
// without execute permission gives "". The bare name "sh" is looked up in PATH, whose directories
// vary by machine, so just the ending "/sh" and the right to execute are checked.
TEST(ShellProgram, NamesAnExecutableOrNothing) {
    TempDir dir;
    dir.write("plain", "not a program");
    const std::string plain = dir.file("plain");
    const struct {
        const char* setting;
        bool found;
        std::string want;  // when found and not looked up in PATH
    } cases[] = {
        {nullptr, true, "/bin/sh"}, {"", true, "/bin/sh"},      {"/no/such/shell", false, ""},
        {"/tmp", false, ""},        {plain.c_str(), false, ""}, {"sh", true, ""},
    };
    for (const auto& c : cases) {
        const std::string got = platform::shell_program(c.setting);
        const std::string name = c.setting ? c.setting : "(unset)";
        if (!c.found) {
            EXPECT_EQ(got, "") << name;
        } else if (!c.want.empty()) {
            EXPECT_EQ(got, c.want) << name;
        } else {
            EXPECT_TRUE(got.size() > 3 && got.substr(got.size() - 3) == "/sh" && ::access(got.c_str(), X_OK) == 0)
                << name << " gave " << got;
        }
    }
}

}  // namespace
