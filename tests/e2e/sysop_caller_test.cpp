// Sysop chat (F10) and the sysop's shell (Alt-D) with a remote caller on the
// line: what the sysop's console and the caller's terminal show, and that
// the door goes on afterwards where it was, with the caller's keys intact.
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "line_harness.hpp"
#include "sysop_picture.hpp"

namespace e2e {
namespace {
namespace fs = std::filesystem;

constexpr std::string_view f10 = "\x1b[21~";
constexpr std::string_view alt_d = "\x1b"
                                   "d";
constexpr std::string_view esc = "\x1b";
const std::string alias_question = "Please select your username";
const std::string menu_question = "Please enter your choice ?";
const std::string divider = repeat("\u2550", 32) + "[ Chat Mode ]" + repeat("\u2550", 35);

// Rows as picture() shows them, without the cursor: without ANSI neither
// side can be sent back to where the cursor was.
std::string rows_only(const VirtualTerminal& t) {
    const std::string p = picture(t);
    return p.substr(0, p.rfind("cursor "));
}

// The first line of two pictures that differs, for a readable failure.
std::string first_difference(const std::string& before, const std::string& now) {
    std::size_t a = 0, b = 0;
    for (int line = 1;; ++line) {
        const std::size_t ea = before.find('\n', a), eb = now.find('\n', b);
        const std::string la = before.substr(a, ea - a), lb = now.substr(b, eb - b);
        if (la != lb) return "line " + std::to_string(line) + "\n before: " + la + "\n now:    " + lb;
        if (ea == std::string::npos || eb == std::string::npos) return "none";
        a = ea + 1;
        b = eb + 1;
    }
}

// A caller on a pseudo-terminal standing in for COM1, the sysop on the
// door's controlling terminal.
struct SysopAndCaller {
    DoorSite site;
    VirtualTerminal sysop;
    CallerSide caller;
    std::unique_ptr<LineDoor> door;

    // `name_console`: GABBLERY_CONSOLE names the sysop's terminal, which
    // makes it known to be the sysop's (Alt-D is offered only then).
    explicit SysopAndCaller(bool ansi, bool name_console = false, Dialect dialect = Dialect::ansi_bbs)
        : caller(CallerSide::Kind::pty, false, dialect) {
        write_file(site.drop_dir / "DOOR.SYS", remote_door_sys("COM1:", ansi));
        LineDoorOptions o;
        o.args = {site.config.string()};
        o.cwd = site.dir.path;
        o.console = &sysop;
        if (name_console) o.env.emplace_back("GABBLERY_CONSOLE", sysop.slave_path());
        o.env.emplace_back("GABBLERY_COM1", caller.door_path());
        door = std::make_unique<LineDoor>(o, std::vector<CallerSide*>{&caller});
    }

    const VirtualTerminal& far() const { return caller.view(); }
    std::array<const VirtualTerminal*, 2> screens() const { return {&sysop, &far()}; }

    testing::AssertionResult both(const std::function<bool(const VirtualTerminal&)>& holds, std::string_view what) {
        auto r = door->wait_for([&] { return holds(sysop) && holds(far()); });
        if (!r)
            return testing::AssertionFailure() << what << " on both screens: " << r.message() << "\nsysop:\n"
                                               << sysop.dump(true) << "caller:\n"
                                               << far().dump(true);
        return r;
    }
    testing::AssertionResult both_show(std::string_view text) {
        const std::string want(text);
        return both([&](const VirtualTerminal& t) { return t.contains(want); }, want);
    }
    testing::AssertionResult both_row(int row, std::string_view text) {
        const std::string want(text);
        return both([&](const VirtualTerminal& t) { return t.row_text(row) == want; },
                    "row " + std::to_string(row) + " \"" + want + "\"");
    }

    // From the welcome question through the alias choice to the main menu.
    void to_main_menu() {
        ASSERT_TRUE(both_show(question));
        caller.send("y");
        ASSERT_TRUE(both_show(alias_question));
        caller.send("2");
        ASSERT_TRUE(both_show(menu_question));
        door->settle();
    }
};

// ---------------------------------------------------------------- split screen

struct SplitScreenChat : testing::TestWithParam<Dialect> {};

TEST_P(SplitScreenChat, OnBothSidesAndBothScreensComeBack) {
    SysopAndCaller d(true, false, GetParam());
    d.to_main_menu();
    const std::string sysop_before = picture(d.sysop), caller_before = picture(d.far());

    d.sysop.send(f10);
    ASSERT_TRUE(d.both_row(11, divider));
    for (const VirtualTerminal* t : d.screens()) {
        EXPECT_EQ(t->cell(1, 11).fg, 14);
        EXPECT_EQ(t->cell(33, 11).fg, 14);
        EXPECT_EQ(t->cell(35, 11).fg, 10);
        EXPECT_EQ(t->cell(45, 11).fg, 14);
        for (int row : {1, 10, 12, 21, 22, 23}) EXPECT_EQ(t->row_text(row), "") << row << "\n" << t->dump();
        EXPECT_EQ(t->cursor().col, 1);
        EXPECT_EQ(t->cursor().row, 1);
    }

    // 79 characters and one more: the unfinished word goes to the next row
    // of the typist's half, in the half's colour, on both screens.
    d.sysop.send(std::string(70, 's') + " bcdefghi" + "j");
    ASSERT_TRUE(d.both_row(2, "bcdefghij"));
    d.caller.send(std::string(65, 'c') + " klmnopqrstuvw" + "xy");
    ASSERT_TRUE(d.both_row(13, "klmnopqrstuvwxy"));
    for (const VirtualTerminal* t : d.screens()) {
        EXPECT_EQ(t->row_text(1), std::string(70, 's'));
        EXPECT_EQ(t->row_text(12), std::string(65, 'c'));
        for (int row : {1, 2}) EXPECT_TRUE(text_in_colour(*t, row, 15)) << row;
        for (int row : {12, 13}) EXPECT_TRUE(text_in_colour(*t, row, 11)) << row;
    }

    // A new line from row 10 and from row 21: the last four rows of the
    // half come back on its first four and the typing goes on in the fifth.
    d.sysop.send("\rs3\rs4\rs5\rs6\rs7\rs8\rs9\rs10\rsysop after");
    ASSERT_TRUE(d.both_row(5, "sysop after"));
    d.caller.send("\rc14\rc15\rc16\rc17\rc18\rc19\rc20\rc21\rcaller after");
    ASSERT_TRUE(d.both_row(16, "caller after"));
    EXPECT_TRUE(same_rows(d.sysop, d.far(), 1, 23));
    const char* sysop_rows[] = {"s7", "s8", "s9", "s10", "sysop after"};
    const char* caller_rows[] = {"c18", "c19", "c20", "c21", "caller after"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(d.sysop.row_text(1 + i), sysop_rows[i]) << d.sysop.dump();
        EXPECT_TRUE(text_in_colour(d.sysop, 1 + i, 15)) << 1 + i;
        EXPECT_EQ(d.sysop.row_text(12 + i), caller_rows[i]) << d.sysop.dump();
        EXPECT_TRUE(text_in_colour(d.sysop, 12 + i, 11)) << 12 + i;
    }
    for (int row : {6, 10, 17, 21}) EXPECT_EQ(d.sysop.row_text(row), "") << row << "\n" << d.sysop.dump();
    EXPECT_EQ(d.far().cursor().row, 16);
    EXPECT_EQ(d.far().cursor().col, 13);

    d.sysop.send(esc);
    EXPECT_TRUE(d.door->wait_for([&] { return picture(d.sysop) == sysop_before && picture(d.far()) == caller_before; }))
        << "sysop: " << first_difference(sysop_before, picture(d.sysop))
        << "\ncaller: " << first_difference(caller_before, picture(d.far()));

    // The menu is still waiting for the caller's choice.
    d.caller.send("q");
    EXPECT_TRUE(exited_with(d.door->wait_exit(), 0)) << d.far().dump();
}

TEST_P(SplitScreenChat, TheCallersSequencesAndControlBytesLeaveTheLayout) {
    SysopAndCaller d(true, false, GetParam());
    d.to_main_menu();
    d.sysop.send(f10);
    ASSERT_TRUE(d.both_row(11, divider));
    d.sysop.send("s");
    ASSERT_TRUE(d.both_row(1, "s"));
    // A clear and a cursor move sent whole are no keys; a bell and a lone
    // ESC show as dots. The ESC is lone once the caller's half second of
    // quiet has passed (a key within it would make Alt with that key).
    d.caller.send("x\x1b[2J\x1b[1;1Hy\x07\x1b");
    d.door->settle(700);
    d.caller.send("z");
    ASSERT_TRUE(d.both_row(12, "xy..z"));
    for (const VirtualTerminal* t : d.screens()) {
        EXPECT_EQ(t->row_text(1), "s") << t->dump();
        EXPECT_EQ(t->row_text(11), divider) << t->dump();
    }
    EXPECT_EQ(d.sysop.bells(), 0);
    d.sysop.send(esc);
    ASSERT_TRUE(d.both_show(menu_question));
    d.caller.send("q");
    EXPECT_TRUE(exited_with(d.door->wait_exit(), 0)) << d.far().dump();
}

INSTANTIATE_TEST_SUITE_P(Dialects, SplitScreenChat, testing::Values(Dialect::ansi_bbs, Dialect::xterm),
                         [](const auto& p) { return dialect_name(p.param); });

// ---------------------------------------------------------------- line mode

TEST(SysopChatWithCaller, LineModeForACallerWhoseTerminalDoesNotAnswer) {
    SysopAndCaller d(false);
    ASSERT_TRUE(d.both_show(question));
    d.door->settle();
    const std::string sysop_before = rows_only(d.sysop), caller_before = rows_only(d.far());

    d.sysop.send(f10);
    ASSERT_TRUE(d.both_show("Chat mode entered.........."));
    EXPECT_NE(d.caller.wire().find("\x1b[6n"), std::string::npos) << "the terminal is asked first";
    EXPECT_FALSE(d.far().contains("Chat Mode ]"));

    d.sysop.send("hello caller\r");
    ASSERT_TRUE(d.both_show("hello caller"));
    // 79 characters, then two more: the word after the last blank moves to
    // the next row and the typing goes on behind it.
    d.caller.send(std::string(70, 'c') + " abcdefgh" + "ij");
    ASSERT_TRUE(d.both_show("abcdefghij"));
    d.door->settle(200);
    for (const VirtualTerminal* t : d.screens()) {
        // Under the question (the probe's erasing blanks took its end).
        const int at = t->find_row("Chat mode entered..........");
        EXPECT_EQ(at, t->find_row(" Do you wish to continu") + 1) << t->dump();
        EXPECT_EQ(t->row_text(at), "Chat mode entered..........");
        EXPECT_EQ(t->row_text(at + 1), "") << t->dump();
        EXPECT_EQ(t->row_text(at + 2), "hello caller") << t->dump();
        // Each CR gives a blank line.
        EXPECT_EQ(t->row_text(at + 3), "") << t->dump();
        EXPECT_EQ(t->row_text(at + 4), std::string(70, 'c')) << t->dump();
        EXPECT_EQ(t->row_text(at + 5), "abcdefghij") << t->dump();
    }
    // The caller's Backspace (DEL) erases on both screens.
    d.caller.send("\x7f\x7f");
    const int row = d.far().find_row("abcdefghij");
    ASSERT_TRUE(d.both_row(row, "abcdefgh"));

    d.sysop.send(esc);
    ASSERT_TRUE(d.both_show("Chat mode ended.........."));
    EXPECT_TRUE(d.door->wait_for([&] {
        return rows_only(d.sysop) == sysop_before && rows_only(d.far()) == caller_before;
    })) << "sysop: "
        << first_difference(sysop_before, rows_only(d.sysop))
        << "\ncaller: " << first_difference(caller_before, rows_only(d.far()));
    // Without ANSI no escape sequence but the probe reached the caller.
    const std::string& wire = d.caller.wire();
    const std::size_t probe = wire.find("\x1b[6n");
    ASSERT_NE(probe, std::string::npos);
    EXPECT_EQ(wire.find('\x1b', probe + 1), std::string::npos);

    d.caller.send("n");
    EXPECT_TRUE(exited_with(d.door->wait_exit(), 0)) << d.far().dump();
}

// The drop file says no ANSI, but the caller's terminal answers the probe:
// the split screen, and afterwards the caller is without ANSI again.
TEST(SysopChatWithCaller, ATerminalThatAnswersTheProbeGetsTheSplitScreenForTheChatOnly) {
    SysopAndCaller d(false);
    ASSERT_TRUE(d.both_show(question));
    d.door->settle();
    const std::string sysop_before = picture(d.sysop), caller_before = picture(d.far());

    d.sysop.send(f10);
    ASSERT_TRUE(d.door->wait_for([&] { return d.caller.wire().find("\x1b[6n") != std::string::npos; }));
    d.caller.send("\x1b[15;27R");
    ASSERT_TRUE(d.both_row(11, divider));
    EXPECT_EQ(d.far().cell(35, 11).fg, 10);
    d.caller.send("hi sysop");
    ASSERT_TRUE(d.both_row(12, "hi sysop"));
    EXPECT_TRUE(text_in_colour(d.far(), 12, 11));

    d.sysop.send(esc);
    ASSERT_TRUE(d.door->wait_for([&] { return picture(d.sysop) == sysop_before && picture(d.far()) == caller_before; }))
        << "sysop: " << first_difference(sysop_before, picture(d.sysop))
        << "\ncaller: " << first_difference(caller_before, picture(d.far()));
    d.door->settle();
    const std::size_t after_chat = d.caller.wire().size();
    d.caller.send("y");
    ASSERT_TRUE(d.both_show(alias_question));
    EXPECT_EQ(d.caller.wire().find('\x1b', after_chat), std::string::npos) << "no ANSI after the chat";
}

// ---------------------------------------------------------------- the shell

bool appears_within(const fs::path& p, int ms) {
    for (int waited = 0; waited < ms && !fs::exists(p); waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return fs::exists(p);
}

TEST(SysopShellWithCaller, TheCallersKeysDuringTheShellAreReadAfterwardsInOrder) {
    TempDir scratch;
    const fs::path script = scratch / "shell.sh", marker = scratch / "marker", go = scratch / "go";
    write_file(script, "#!/bin/sh\n"
                       "cd / && pwd > '" +
                           marker.string() +
                           "'\n"
                           "while [ ! -e '" +
                           go.string() + "' ]; do sleep 0.05; done\n");
    fs::permissions(script, fs::perms::owner_all);
    ShellSetting shell(script.string());
    SysopAndCaller d(true, true);
    ASSERT_TRUE(d.both_show(question));
    d.door->settle();

    d.sysop.send(alt_d);
    ASSERT_TRUE(d.door->wait_for([&] { return d.sysop.contains("Type EXIT to return to the door....."); }))
        << d.sysop.dump();
    ASSERT_TRUE(appears_within(marker, default_timeout_ms)) << d.sysop.dump();
    ASSERT_TRUE(d.door->wait_for([&] { return d.far().contains("Your sysop has dropped to DOS....."); }))
        << d.far().dump();
    const int dropped = d.far().find_row("Your sysop has dropped to DOS.....");
    EXPECT_TRUE(text_in_colour(d.far(), dropped, 14)) << d.far().dump(true);
    EXPECT_EQ(d.far().row_text(dropped - 1), question) << "a line end first";
    EXPECT_EQ(d.sysop.find_row("Type EXIT to return to the door....."), 1);
    EXPECT_FALSE(d.far().contains("Type EXIT")) << "the console's alone";
    EXPECT_EQ(read_file(marker), "/\n") << "the shell changed its directory";

    // The welcome question, the alias choice and a new alias, typed ahead.
    d.caller.send("y");
    d.caller.send("3");
    d.caller.send("Zorro\r");
    d.door->settle();
    EXPECT_FALSE(d.far().contains(alias_question)) << "nothing is read while the shell runs";
    write_file(go, "");

    ASSERT_TRUE(d.both_show(menu_question));
    EXPECT_TRUE(d.sysop.contains("Zorro") && d.far().contains("Zorro")) << d.far().dump();
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(d.door->pid()) + "/cwd"), fs::canonical(d.site.dir.path));

    d.caller.send("q");
    EXPECT_TRUE(exited_with(d.door->wait_exit(), 0)) << d.far().dump();
}

}  // namespace
}  // namespace e2e
