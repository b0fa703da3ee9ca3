// `gabblery attach`: a headless door (its caller on standard input and
// output, no console) seen and driven from another terminal. What the
// attached sysop sees is compared with what the caller sees; the sysop's
// keys act on the door as local keys do.
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "../dead_socket.hpp"
#include "line_harness.hpp"

namespace e2e {
namespace {
namespace fs = std::filesystem;

constexpr std::string_view f7 = "\x1b[18~";
constexpr std::string_view f9 = "\x1b[20~";
constexpr std::string_view f10 = "\x1b[21~";
constexpr std::string_view home = "\x1b[H";
constexpr std::string_view alt_d = "\x1b"
                                   "d";
constexpr std::string_view detach = "\x1d";
const std::string menu_question = "Please enter your choice ?";
const std::string divider = repeat("\u2550", 32) + "[ Chat Mode ]" + repeat("\u2550", 35);

// `gabblery attach ARGS` on a terminal of its own, one row taller than the
// door's screen so that the detach hint has a place.
struct Viewer {
    VirtualTerminal term{80, 26};
    struct termios mode_before = term.termios();
    std::unique_ptr<DoorChild> child;
    Viewer(std::vector<std::pair<std::string, std::string>> env, std::vector<std::string> args) {
        ChildSetup s;
        s.args = {"attach"};
        s.args.insert(s.args.end(), args.begin(), args.end());
        s.tty = term.slave_path();
        s.controlling = true;
        s.env = std::move(env);
        child = std::make_unique<DoorChild>(s);
    }
};

// Attach's last word has its row to itself, and the hint below the door's
// screen went with the view.
testing::AssertionResult says_on_its_own_line(const VirtualTerminal& term, const std::string& words) {
    const int row = term.find_row(words);
    if (row == 0 || term.row_text(row) != words || term.find_row("Ctrl-] detaches") != 0)
        return testing::AssertionFailure() << "\"" << words << "\" not alone on its row:\n" << term.dump();
    return testing::AssertionSuccess();
}

// A door whose caller is on its standard input and output and which has no
// console; its sockets go to a directory of the test's own.
struct HeadlessDoor {
    TempDir own_runtime;
    fs::path runtime;
    DoorSite site;
    CallerSide caller{CallerSide::Kind::socket};
    VirtualTerminal* console = nullptr;
    std::unique_ptr<LineDoor> door;
    std::vector<Viewer*> viewers;

    std::vector<std::pair<std::string, std::string>> viewer_env;

    // `shared_runtime`: the runtime directory of another door (another BBS on
    // the machine). `default_place`: no setting for the door, which then uses
    // /tmp/gabblery-<uid>, while its viewers have an XDG_RUNTIME_DIR.
    explicit HeadlessDoor(VirtualTerminal* own_console = nullptr, const fs::path& shared_runtime = {},
                          bool default_place = false)
        : runtime(default_place            ? fs::path("/tmp/gabblery-" + std::to_string(::geteuid()))
                  : shared_runtime.empty() ? own_runtime.path
                                           : shared_runtime),
          console(own_console) {
        write_file(site.drop_dir / "DOOR.SYS", remote_door_sys("COM1:", true));
        LineDoorOptions o;
        o.args = {site.config.string()};
        o.cwd = site.dir.path;
        o.console = console;
        o.env = {{"GABBLERY_COM1", "stdio"}};
        if (default_place) {
            o.env.emplace_back("XDG_RUNTIME_DIR", "");
            viewer_env = {{"XDG_RUNTIME_DIR", own_runtime.path.string()}};
        } else {
            o.env.emplace_back("GABBLERY_RUNTIME_DIR", runtime.string());
            viewer_env = {{"GABBLERY_RUNTIME_DIR", runtime.string()}};
        }
        o.stdio = caller.door_fd();
        door = std::make_unique<LineDoor>(o, std::vector<CallerSide*>{&caller});
        caller.release_door_end();
    }

    const VirtualTerminal& far() const { return caller.view(); }

    std::unique_ptr<Viewer> attach(std::vector<std::string> args = {"1"}) {
        auto v = std::make_unique<Viewer>(viewer_env, std::move(args));
        viewers.push_back(v.get());
        return v;
    }
    void forget(const Viewer& v) { std::erase(viewers, &v); }

    // Reads the caller, the console and every viewer until done() holds.
    testing::AssertionResult until(const std::function<bool()>& done, std::string_view what,
                                   int timeout_ms = default_timeout_ms) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            std::vector<pollfd> p;
            if (caller.open() && !caller.door_gone()) p.push_back({caller.fd(), POLLIN, 0});
            if (console) p.push_back({console->master_fd(), POLLIN, 0});
            for (Viewer* v : viewers) p.push_back({v->term.master_fd(), POLLIN, 0});
            ::poll(p.data(), p.size(), 20);
            caller.drain();
            if (console) console->drain();
            for (Viewer* v : viewers) v->term.drain();
            if (done()) return testing::AssertionSuccess();
            if (std::chrono::steady_clock::now() > deadline) break;
        }
        std::string screens = "\ncaller:\n" + far().dump();
        for (Viewer* v : viewers) screens += "viewer:\n" + v->term.dump();
        return testing::AssertionFailure() << what << " not seen within " << timeout_ms << " ms" << screens;
    }
    testing::AssertionResult caller_shows(std::string_view text) {
        const std::string want(text);
        return until([&] { return far().contains(want); }, "caller: " + want);
    }
    testing::AssertionResult viewer_shows(const Viewer& v, std::string_view text) {
        const std::string want(text);
        return until([&] { return v.term.contains(want); }, "viewer: " + want);
    }
    void settle(int ms = quiet_ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        until([&] { return std::chrono::steady_clock::now() >= end; }, "settle", ms + 1000);
    }
    ExitStatus exit_of(Viewer& v) {
        until([&] { return !v.child->running(); }, "the end of attach");
        settle(100);
        return v.child->status();
    }

    void to_main_menu() {
        ASSERT_TRUE(caller_shows(question));
        caller.send("y");
        ASSERT_TRUE(caller_shows("Please select your username"));
        caller.send("2");
        ASSERT_TRUE(caller_shows(menu_question));
    }

    std::vector<std::string> sockets() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(runtime)) names.push_back(e.path().filename().string());
        return names;
    }
};

// `gabblery attach ARGS` run to its end; its terminal and exit status.
struct Finished {
    std::unique_ptr<Viewer> viewer;
    ExitStatus status;
};
Finished run_attach(std::vector<std::pair<std::string, std::string>> env, std::vector<std::string> args) {
    Finished f{std::make_unique<Viewer>(std::move(env), std::move(args)), {}};
    VirtualTerminal& term = f.viewer->term;
    f.status = f.viewer->child->wait_exit(default_timeout_ms, [&term](int ms) { term.pump(std::min(ms, 50)); });
    return f;
}

std::string frame(char type, std::string_view payload) {
    std::string out(1, type);
    for (int i = 0; i < 4; ++i) out += static_cast<char>((payload.size() >> (8 * i)) & 0xFF);
    return out + std::string(payload);
}

// A process that poses as a door: it listens on door-<its pid>.sock in `dir`
// (as user `uid` when one is given) and answers connection n with
// `answers[n]`, the last one for every later connection, then closes it.
struct FakeDoor {
    pid_t pid = -1;
    fs::path socket;
    FakeDoor(const fs::path& dir, std::vector<std::string> answers, std::optional<uid_t> uid = std::nullopt) {
        int ready[2];
        if (::pipe(ready) != 0) throw std::runtime_error("pipe");
        pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            if (uid && (::setgid(*uid) != 0 || ::setuid(*uid) != 0)) _exit(1);
            const std::string path = (dir / ("door-" + std::to_string(::getpid()) + ".sock")).string();
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::strcpy(a.sun_path, path.c_str());
            if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0) _exit(1);
            [[maybe_unused]] auto n = ::write(ready[1], "r", 1);
            for (std::size_t i = 0;; ++i) {
                const int c = ::accept(fd, nullptr, nullptr);
                if (c < 0) continue;
                const std::string& answer = answers[std::min(i, answers.size() - 1)];
                [[maybe_unused]] auto sent = ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
                ::close(c);
            }
        }
        ::close(ready[1]);
        char r = 0;
        const bool listening = ::read(ready[0], &r, 1) == 1;
        ::close(ready[0]);
        socket = dir / ("door-" + std::to_string(pid) + ".sock");
        if (!listening) throw std::runtime_error("the fake door did not listen");
    }
    ~FakeDoor() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::unlink(socket.c_str());
    }
    FakeDoor(const FakeDoor&) = delete;
    FakeDoor& operator=(const FakeDoor&) = delete;
};

// The viewer's 25 rows equal the caller's rows 1-23 and show a status line.
testing::AssertionResult shows_door(const VirtualTerminal& viewer, const VirtualTerminal& caller) {
    if (auto r = same_rows(viewer, caller, 1, 23); !r) return r;
    if (viewer.row_text(24).find("Remote Caller") == std::string::npos)
        return testing::AssertionFailure() << "no status line:\n" << viewer.dump();
    return testing::AssertionSuccess();
}

TEST(Attach, ListsTheDoorsAndRemovesDeadSockets) {
    HeadlessDoor d;
    d.to_main_menu();
    ASSERT_NO_FATAL_FAILURE(leave_dead_socket(d.runtime / "door-4000000.sock"));
    ASSERT_EQ(d.sockets().size(), 2u);
    auto list = d.attach({});
    ASSERT_TRUE(d.viewer_shows(*list, "main menu"));
    EXPECT_TRUE(exited_with(d.exit_of(*list), 0));
    const int row = list->term.find_row("main menu");
    EXPECT_EQ(list->term.row_text(row), "1     " + std::to_string(d.door->pid()) +
                                            std::string(8 - std::to_string(d.door->pid()).size() + 1, ' ') +
                                            "Remote                     main menu");  // the alias chosen
    EXPECT_TRUE(list->term.contains("Node  Process  Caller"));
    EXPECT_EQ(d.sockets(), std::vector<std::string>{"door-" + std::to_string(d.door->pid()) + ".sock"});

    // Killed outright, the door leaves its socket: the next list finds it dead.
    d.door->kill(SIGKILL);
    d.door->wait_exit();
    EXPECT_EQ(d.sockets().size(), 1u);
    d.forget(*list);
    auto again = d.attach({});
    ASSERT_TRUE(d.viewer_shows(*again, "No door can be attached."));
    EXPECT_TRUE(exited_with(d.exit_of(*again), 0));
    EXPECT_TRUE(d.sockets().empty());
}

// Two BBSes on one machine, each with a door on node 1: each keeps its own
// socket, and attach asks which one.
TEST(Attach, TwoDoorsWithOneNodeNumberAreToldApart) {
    HeadlessDoor first;
    first.to_main_menu();
    HeadlessDoor second(nullptr, first.runtime);
    ASSERT_TRUE(second.caller_shows(question));
    ASSERT_EQ(first.sockets().size(), 2u);

    auto ask = first.attach({"1"});
    ASSERT_TRUE(first.viewer_shows(*ask, "Several doors run as node 1"));
    EXPECT_TRUE(exited_with(first.exit_of(*ask), 1));
    for (const pid_t pid : {first.door->pid(), second.door->pid()})
        EXPECT_TRUE(ask->term.contains(std::to_string(pid))) << ask->term.dump();
    first.forget(*ask);

    auto v = second.attach({"--pid", std::to_string(second.door->pid())});
    ASSERT_TRUE(second.until([&] { return shows_door(v->term, second.far()); }, "the second door's screen"));
    EXPECT_TRUE(v->term.contains(question));
    second.caller.send("y");
    ASSERT_TRUE(second.viewer_shows(*v, "Please select your username"));
}

// A door started by a BBS daemon has no XDG_RUNTIME_DIR and so uses
// /tmp/gabblery-<uid>; the sysop's login has one. Attach looks in both.
TEST(Attach, FindsADoorWithoutXdgRuntimeDirFromALoginThatHasOne) {
    HeadlessDoor d(nullptr, {}, true);
    d.to_main_menu();
    const fs::path socket = d.runtime / ("door-" + std::to_string(d.door->pid()) + ".sock");
    ASSERT_TRUE(fs::exists(socket));
    // Other tests' doors may share that directory: this one by its process id.
    auto v = d.attach({"--pid", std::to_string(d.door->pid())});
    ASSERT_TRUE(d.until([&] { return shows_door(v->term, d.far()); }, "the door's screen"));
    // That directory is the user's own: the door ends as it should and
    // leaves nothing there.
    d.door->kill(SIGTERM);
    EXPECT_TRUE(exited_with(d.door->wait_exit(), 0));
    EXPECT_FALSE(fs::exists(socket));
}

TEST(Attach, TheSysopSeesTheScreenAndActsOnItUntilCtrlRightBracket) {
    HeadlessDoor d;
    d.to_main_menu();
    auto v = d.attach();
    ASSERT_TRUE(d.until([&] { return shows_door(v->term, d.far()); }, "the door's screen"));
    EXPECT_NE(v->term.row_text(26).find("Ctrl-] detaches"), std::string::npos) << v->term.dump();

    // A narrowed and widened window is drawn again at once, though the door
    // changed nothing.
    const std::string status_row = v->term.row_text(24);
    v->term.resize(40, 26);
    d.settle();
    EXPECT_EQ(v->term.row_text(24), status_row.substr(0, 40));
    v->term.resize(80, 26);
    ASSERT_TRUE(d.until([&] { return v->term.row_text(24) == status_row; }, "the status line after a resize"));
    EXPECT_NE(v->term.row_text(26).find("Ctrl-] detaches"), std::string::npos) << v->term.dump();

    // The caller's keys change the screen; the viewer follows.
    d.caller.send("x");
    d.settle();
    ASSERT_TRUE(d.until([&] { return shows_door(v->term, d.far()); }, "the door's screen after a key"));

    // F7: five more minutes on the status line.
    ASSERT_NE(v->term.row_text(25).find("Time Left : 60"), std::string::npos) << v->term.dump();
    v->term.send(f7);
    ASSERT_TRUE(d.until([&] { return v->term.row_text(25).find("Time Left : 65") != std::string::npos; },
                        "F7 on the status line"));
    // HOME: the key help and back.
    const std::string rows = v->term.row_text(24) + v->term.row_text(25);
    v->term.send(home);
    ASSERT_TRUE(d.until([&] { return v->term.row_text(24) + v->term.row_text(25) != rows; }, "HOME's key help"));
    v->term.send(home);
    ASSERT_TRUE(d.until([&] { return v->term.row_text(24) + v->term.row_text(25) == rows; }, "HOME back"));

    // F10: sysop chat both ways.
    v->term.send(f10);
    ASSERT_TRUE(d.caller_shows(divider));
    v->term.send("hello from the sysop");
    ASSERT_TRUE(d.caller_shows("hello from the sysop"));
    d.caller.send("hello from the caller");
    ASSERT_TRUE(d.viewer_shows(*v, "hello from the caller"));
    v->term.send("\x1b");
    ASSERT_TRUE(d.caller_shows(menu_question));
    ASSERT_TRUE(d.until([&] { return shows_door(v->term, d.far()); }, "the screen after the chat"));

    // Ctrl-]: attach ends, its terminal as it was; the door goes on.
    v->term.send(detach);
    EXPECT_TRUE(exited_with(d.exit_of(*v), 0));
    EXPECT_TRUE(says_on_its_own_line(v->term, "Detached from node 1; the door goes on."));
    EXPECT_TRUE(same_mode(v->mode_before, v->term.termios()));
    EXPECT_TRUE(d.door->running());
    d.caller.send("2");
    ASSERT_TRUE(d.caller_shows("End of list"));
}

TEST(Attach, F9EndsTheDoorAndAttachSaysSo) {
    HeadlessDoor d;
    d.to_main_menu();
    auto v = d.attach();
    ASSERT_TRUE(d.viewer_shows(*v, menu_question));
    v->term.send(f9);
    EXPECT_TRUE(exited_with(d.door->wait_exit(), 0));
    EXPECT_TRUE(exited_with(d.exit_of(*v), 0));
    EXPECT_TRUE(says_on_its_own_line(v->term, "The door on node 1 has ended."));
    EXPECT_TRUE(same_mode(v->mode_before, v->term.termios()));
    EXPECT_TRUE(d.sockets().empty());
}

// A caller who says XOFF and nothing more holds the door's output; the
// attached sysop's keys still reach the door, and F9 ends it.
TEST(Attach, F9ActsWhileTheCallerHoldsTheOutput) {
    HeadlessDoor d;
    ASSERT_TRUE(d.caller_shows(question));
    auto v = d.attach();
    ASSERT_TRUE(d.viewer_shows(*v, question));
    d.caller.send("\x13");
    d.settle(100);
    v->term.send("y");  // the door has a screen to write, and it is held
    ASSERT_TRUE(d.viewer_shows(*v, "Do you wish to continue ? Yes"));
    d.settle(300);
    EXPECT_FALSE(d.far().contains("Yes"));
    const auto pressed = std::chrono::steady_clock::now();
    v->term.send(f9);
    EXPECT_TRUE(exited_with(d.door->wait_exit(), 0));
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed).count();
    EXPECT_LT(ms, 3000) << "F9 took " << ms << " ms";
}

// F4 from an attached terminal: the prompt is the viewer's to see, the
// caller's screen keeps what it had, and the line reaches the chat.
TEST(Attach, F4BroadcastsFromTheAttachedTerminal) {
    HeadlessDoor d;
    d.to_main_menu();
    d.caller.send("3");
    ASSERT_TRUE(d.caller_shows("You have entered Chat Mode"));
    auto v = d.attach();
    ASSERT_TRUE(d.viewer_shows(*v, "You have entered Chat Mode"));
    v->term.send("\x1bOS");
    ASSERT_TRUE(d.viewer_shows(*v, "Broadcast to chat:"));
    v->term.send("From the attached sysop\r");
    ASSERT_TRUE(d.caller_shows("From the attached sysop"));
    EXPECT_TRUE(d.far().contains("Automated System, Gabblery.")) << d.far().dump();
    EXPECT_FALSE(d.far().contains("Broadcast to chat:")) << d.far().dump();
    ASSERT_TRUE(d.until([&] { return !v->term.contains("Broadcast to chat:"); }, "the prompt gone"));
}

// SIGTERM and SIGHUP end the door through its exit steps: the socket goes too.
TEST(Attach, AnEndingSignalRemovesTheSocket) {
    for (int sig : {SIGTERM, SIGHUP}) {
        HeadlessDoor d;
        d.to_main_menu();
        auto v = d.attach();
        ASSERT_TRUE(d.viewer_shows(*v, menu_question));
        ASSERT_EQ(d.sockets().size(), 1u);
        d.door->kill(sig);
        EXPECT_TRUE(exited_with(d.door->wait_exit(), 0)) << sig;
        EXPECT_TRUE(exited_with(d.exit_of(*v), 0)) << sig;
        EXPECT_TRUE(v->term.contains("The door on node 1 has ended.")) << sig;
        EXPECT_TRUE(d.sockets().empty()) << sig;
    }
}

TEST(Attach, AltDRunsTheAttachingSysopsShellThere) {
    TempDir scratch;
    const fs::path script = scratch / "shell.sh";
    const auto quoted = [&](const char* name) { return "'" + (scratch / name).string() + "'"; };
    const std::string lines[] = {
        "#!/bin/sh",
        "stty -a > " + quoted("mode"),
        "tty > " + quoted("marker"),
        "while [ ! -e " + quoted("go") + " ]; do sleep 0.05; done",
    };
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    write_file(script, text);
    fs::permissions(script, fs::perms::owner_all);
    ShellSetting shell(script.string());
    HeadlessDoor d;
    d.to_main_menu();
    auto v = d.attach();
    auto other = d.attach();
    ASSERT_TRUE(d.until([&] { return shows_door(v->term, d.far()); }, "the door's screen"));

    v->term.send(alt_d);
    ASSERT_TRUE(d.caller_shows("Your sysop has dropped to DOS....."));
    ASSERT_TRUE(d.viewer_shows(*other, "Type EXIT to return to the door....."));
    // Another sysop's Alt-D meanwhile neither takes this shell's end nor
    // starts a second shell afterwards.
    other->term.send(alt_d);
    ASSERT_TRUE(d.until([&] { return fs::exists(scratch / "marker"); }, "the shell"));
    d.settle(100);
    EXPECT_EQ(read_file(scratch / "marker"), v->term.slave_path() + "\n");
    EXPECT_TRUE(same_mode(v->mode_before, v->term.termios()));
    // The door waits: the caller's keys are kept for afterwards.
    d.caller.send("2");
    d.settle();
    EXPECT_FALSE(d.far().contains("End of list"));

    write_file(scratch / "go", "");
    ASSERT_TRUE(d.caller_shows("End of list"));
    ASSERT_TRUE(d.until([&] { return shows_door(v->term, d.far()); }, "the door's screen after the shell"));

    // The attaching terminal goes away in the middle of a shell: the door goes on.
    fs::remove(scratch / "go");
    fs::remove(scratch / "marker");
    d.caller.send("\r");
    ASSERT_TRUE(d.caller_shows(menu_question));
    v->term.send(alt_d);
    ASSERT_TRUE(d.until([&] { return fs::exists(scratch / "marker"); }, "the second shell"));
    d.forget(*v);
    v.reset();  // the viewer and its shell killed, its terminal closed
    d.caller.send("2");
    ASSERT_TRUE(d.caller_shows("End of list"));
}

TEST(Attach, SeveralViewersAndTheDoorsOwnConsoleSeeTheSameScreen) {
    VirtualTerminal console;
    HeadlessDoor d(&console);
    d.to_main_menu();
    auto a = d.attach();
    auto b = d.attach();
    const auto all_same = [&] {
        return same_rows(a->term, console, 1, 25) && same_rows(b->term, console, 1, 25) &&
               a->term.cursor().row == console.cursor().row && a->term.cursor().col == console.cursor().col;
    };
    ASSERT_TRUE(d.until(all_same, "one screen on all three"));
    // Keys from any of them reach the door.
    b->term.send("2");
    ASSERT_TRUE(d.caller_shows("End of list"));
    ASSERT_TRUE(d.until(all_same, "the list on all three"));
    console.send(f7);
    ASSERT_TRUE(
        d.until([&] { return a->term.row_text(25).find("Time Left : 65") != std::string::npos; }, "console's F7"));
    ASSERT_TRUE(d.until(all_same, "the status line on all three"));
}

// Something posing as a door asks for the shell at once: attach runs none
// unless its own sysop pressed Alt-D, and answers that it is done.
TEST(Attach, NoShellWithoutTheSysopsAltD) {
    TempDir runtime, scratch;
    const fs::path marker = scratch / "marker";
    const fs::path script = scratch / "shell.sh";
    write_file(script, "#!/bin/sh\ntouch '" + marker.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    ShellSetting shell(script.string());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, (runtime / ("door-" + std::to_string(::getpid()) + ".sock")).c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    const auto frame = [](char type, std::string_view payload) {
        std::string f(1, type);
        for (int i = 0; i < 4; ++i) f.push_back(static_cast<char>((payload.size() >> (8 * i)) & 0xFF));
        return f + std::string(payload);
    };
    const std::string hello = frame('H', "1\n" + std::to_string(::getpid()) + "\nNobody\nposing");

    Viewer v({{"GABBLERY_RUNTIME_DIR", runtime.path.string()}}, {"1"});
    // Every connection gets the hello (the sweep's and the list's close at
    // once); the one open when attach says it is attached is attach's.
    int conn = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(default_timeout_ms);
    while (!v.term.contains("Ctrl-] detaches")) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << v.term.dump();
        pollfd p[2] = {{listener, POLLIN, 0}, {v.term.master_fd(), POLLIN, 0}};
        ::poll(p, 2, 50);
        v.term.drain();
        if (p[0].revents & POLLIN) {
            if (conn >= 0) ::close(conn);
            conn = ::accept(listener, nullptr, nullptr);
            ::send(conn, hello.data(), hello.size(), MSG_NOSIGNAL);
        }
    }
    const std::string screen(4000 + 5, '\x01');
    const std::string then = frame('S', screen) + frame('X', "");
    ASSERT_EQ(::send(conn, then.data(), then.size(), MSG_NOSIGNAL), static_cast<ssize_t>(then.size()));
    // The answer comes back without a shell.
    std::string got;
    while (got.find('x') == std::string::npos) {
        v.term.drain();
        pollfd p{conn, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, default_timeout_ms), 1) << "no answer to the shell request";
        char b[256];
        const ssize_t n = ::read(conn, b, sizeof b);
        ASSERT_GT(n, 0);
        got.append(b, static_cast<std::size_t>(n));
    }
    EXPECT_FALSE(fs::exists(marker));
    ::close(conn);
    ::close(listener);
}

// A connection from another user, with the directory's mode loosened so
// that only the check on the connection stands in the way.
TEST(Attach, AnotherUsersConnectionIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "no user nobody";
    HeadlessDoor d;
    d.to_main_menu();
    const fs::path socket = d.runtime / ("door-" + std::to_string(d.door->pid()) + ".sock");
    ASSERT_TRUE(fs::exists(socket));
    fs::permissions(d.runtime, fs::perms::all);
    fs::permissions(socket, fs::perms::all);

    int answer[2];
    ASSERT_EQ(::pipe(answer), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        char got = '-';
        if (::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::strcpy(a.sun_path, socket.c_str());
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 5000) == 1 && ::read(fd, &got, 1) != 1) got = 'E';
            } else {
                got = 'C';
            }
        }
        [[maybe_unused]] auto n = ::write(answer[1], &got, 1);
        _exit(0);
    }
    ::close(answer[1]);
    char got = 0;
    ASSERT_EQ(::read(answer[0], &got, 1), 1);
    ::close(answer[0]);
    ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(got, 'R');  // the refusal, then nothing
    d.caller.send("2");
    ASSERT_TRUE(d.caller_shows("End of list"));
}

// A door's hello and its refusal reach the sysop's terminal as text: the
// title, clipboard and clear-screen sequences of a posing door are shown
// with their controls as ".", and no control byte is written at all.
TEST(Attach, APeersTextReachesTheTerminalWithoutItsControls) {
    const std::string hello = frame('H',
                                    "3\n1\n\x1b]0;owned\x07Mallory\x1b]52;c;ZXZpbA==\x07\n\x1b[2J\x1b[Hchat\xc2\x9b"
                                    "2J");
    const std::string refusal = frame('R', "go away\x1b]0;owned\x07\x9b"
                                           "2J");
    const struct {
        const char* name;
        std::vector<std::string> answers;  // the sweep's probe, the list's hello, attach's own connection
        std::vector<std::string> args;
        const char* shown;
        int code;
    } cases[] = {
        {"the list", {hello}, {}, ".]0;owned.Mallory.]52;c;ZXZpbA==. .[2J.[Hchat.2J", 0},
        {"a refusal", {hello, hello, refusal}, {"3"}, "refused: go away.]0;owned..2J.", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir runtime;
        FakeDoor fake(runtime.path, c.answers);
        const Finished f = run_attach({{"GABBLERY_RUNTIME_DIR", runtime.path.string()}}, c.args);
        EXPECT_TRUE(exited_with(f.status, c.code)) << f.viewer->term.dump();
        EXPECT_TRUE(f.viewer->term.contains(c.shown)) << f.viewer->term.dump();
        const std::string& raw = f.viewer->term.raw();
        for (const char* control : {"\x1b", "\x07", "\x9b", "\xc2\x9b"})
            EXPECT_EQ(raw.find(control), std::string::npos) << raw;
    }
}

// Attach takes a door only from a process of the user's own (for root
// naming a directory, also of that directory's owner): a socket posing as a
// door in a directory with loosened rights, or one of a third user in the
// named directory, is left alone and said so.
TEST(Attach, OnlyDoorsOfTheTrustedUserAreTaken) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a door as another user";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "no user nobody";
    const uid_t third = 4242;
    const std::string hello = frame('H', "1\n1\nMallory\nchat mode");
    const struct {
        const char* name;
        uid_t dir_owner;
        fs::perms mode;
        uid_t door_user;
        bool taken;
    } cases[] = {
        {"another user's door in root's own, loosened directory", 0, fs::perms::all, nobody->pw_uid, false},
        {"the named directory's owner's door", nobody->pw_uid, fs::perms::owner_all, nobody->pw_uid, true},
        {"a third user's door in that directory", nobody->pw_uid, fs::perms::all, third, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir runtime;
        ASSERT_EQ(::chown(runtime.path.c_str(), c.dir_owner, c.dir_owner), 0);
        fs::permissions(runtime.path, c.mode);
        FakeDoor fake(runtime.path, {hello}, c.door_user);
        const Finished f = run_attach({{"GABBLERY_RUNTIME_DIR", runtime.path.string()}}, {});
        EXPECT_TRUE(exited_with(f.status, 0));
        EXPECT_EQ(f.viewer->term.contains("Mallory"), c.taken) << f.viewer->term.dump();
        const std::string left_alone = "Left alone: " + fake.socket.string() + " is served by user " +
                                       std::to_string(c.door_user) + ".";
        // Longer than a row: looked for in what attach wrote.
        EXPECT_EQ(f.viewer->term.raw().find(left_alone) != std::string::npos, !c.taken) << f.viewer->term.dump();
    }
}

// A runtime directory that no door can use is named with the reason, in
// place of "No door can be attached.".
TEST(Attach, ARefusedRuntimeDirectoryIsReported) {
    TempDir scratch;
    fs::create_directory(scratch.path / "real");
    fs::create_directory_symlink(scratch.path / "real", scratch.path / "link");
    write_file(scratch.path / "file", "x");
    fs::create_directory(scratch.path / "squatted");
    fs::create_directory(scratch.path / "squatted" / "gabblery");
    const bool root = ::geteuid() == 0;
    if (root) {
        EXPECT_EQ(::chown((scratch.path / "squatted" / "gabblery").c_str(), 4242, 4242), 0);
    }
    const std::string base = scratch.path.string();
    const struct {
        const char* name;
        const char* variable;
        std::string value;
        std::string shown;
        bool needs_root;  // only root gives a directory away
    } cases[] = {
        {"a named link", "GABBLERY_RUNTIME_DIR", base + "/link", base + "/link is a symbolic link.", false},
        {"a named file", "GABBLERY_RUNTIME_DIR", base + "/file", base + "/file is not a directory.", false},
        {"a default place that cannot be made", "XDG_RUNTIME_DIR", base + "/file",
         base + "/file/gabblery cannot be made (Not a directory).", false},
        {"a default place of someone else's", "XDG_RUNTIME_DIR", base + "/squatted",
         base + "/squatted/gabblery belongs to user 4242, not to user 0.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && !root) continue;
        const Finished f = run_attach({{c.variable, c.value}}, {});
        EXPECT_TRUE(exited_with(f.status, 0));
        // Longer than a row: looked for in what attach wrote.
        EXPECT_NE(f.viewer->term.raw().find("Refused runtime directory: " + c.shown), std::string::npos)
            << f.viewer->term.dump();
        EXPECT_FALSE(f.viewer->term.contains("No door can be attached.")) << f.viewer->term.dump();
        // No empty list either; the default places include /tmp/gabblery-<uid>,
        // where doors of other tests may be.
        if (std::string_view(c.variable) == "GABBLERY_RUNTIME_DIR") {
            EXPECT_FALSE(f.viewer->term.contains("Node  Process")) << f.viewer->term.dump();
        }
    }
}

// Clients that send garbage or never read hold nothing up.
TEST(Attach, GarbageAndSilentClientsNeverHoldTheDoor) {
    HeadlessDoor d;
    d.to_main_menu();
    const fs::path socket = d.runtime / ("door-" + std::to_string(d.door->pid()) + ".sock");
    const auto connect_raw = [&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, socket.c_str());
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        return fd;
    };
    const int garbage = connect_raw();
    const std::string junk = "K\xff\xff\xff\xff" + std::string(1000, 'z');
    ASSERT_EQ(::write(garbage, junk.data(), junk.size()), static_cast<ssize_t>(junk.size()));
    const int silent = connect_raw();
    int small = 4096;
    ::setsockopt(silent, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);

    // Far more screens than its socket holds while the silent client reads
    // none of them (each screen goes whole, 4 kB): chat lines, each one
    // moving the screen.
    d.caller.send("3");
    ASSERT_TRUE(d.caller_shows("Chat Mode"));
    for (int i = 0; i < 300; ++i) {
        d.caller.send("line " + std::to_string(i) + "\r");
        d.settle(2);
    }
    ASSERT_TRUE(d.caller_shows("line 299"));
    // The door dropped the garbage: its end is closed.
    char b;
    pollfd p{garbage, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    ssize_t n;
    while ((n = ::read(garbage, &b, 1)) > 0) {
    }
    EXPECT_EQ(n, 0);
    // A sysop attaching now sees the current screen.
    auto v = d.attach();
    ASSERT_TRUE(d.viewer_shows(*v, "line 299"));
    EXPECT_NE(v->term.row_text(24).find("Remote Caller"), std::string::npos) << v->term.dump();
    ::close(garbage);
    ::close(silent);
}

}  // namespace
}  // namespace e2e
