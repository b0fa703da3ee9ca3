/*
 * Runs the door's start-up on configuration files and a DOOR.SYS written to a temporary directory,
 * then looks at the exit code, the local screen, what was sent to the caller and the records that
 * were filled in. Local keys are queued before door_init runs, since nothing can type while it
 * waits. A start-up that ends the door does so by throwing Halted, which start turns into an exit
 * code. The later tests need no door: they check the text helpers and the multitasker detection,
 * the latter against a probe with scripted answers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../door_sys.hpp"
#include "../temp_dir.hpp"
#include "door_fixture.hpp"
#include "runtime/door_config.hpp"
#include "runtime/multitasker.hpp"

namespace {
class DoorStart : public DoorFixture {
protected:
    TempDir dir;
    std::vector<std::string> args;
    // Holds pointers into the strings of args, so args must not change once this is filled. Both
    // are members, so the pointers stay valid after start returns.
    std::vector<char*> argv;

    // Runs door_init with `params`; returns the exit code of its ending, or
    // -1 when it returned.
    int start(const std::vector<std::string>& params, const std::string& keys = "") {
        args = {"gabblery"};
        args.insert(args.end(), params.begin(), params.end());
        argv.clear();
        for (auto& a : args) argv.push_back(a.data());
        // The C convention ends argv with a null pointer that argc does not count.
        argv.push_back(nullptr);
        type_keys(keys);
        try {
            door_init(static_cast<int>(args.size()), argv.data());
        } catch (const Halted& h) {
            return h.code;
        }
        return -1;
    }
    std::string config(const std::string& bytes) {
        dir.write("door.cfg", bytes);
        return dir.file("door.cfg");
    }
    // A DOOR.SYS of a remote caller on COM2 at 19200 on node 4.
    void write_door_sys() {
        // The indices count from 0, so lines[10] is the eleventh line of the drop file.
        std::vector<std::string> lines = door_sys_lines("COM2:", "19200", 4, "Ann Caller");
        lines[10] = "Oslo";
        lines[14] = "50";
        lines[18] = "45";
        lines[35] = "Annie";
        dir.write("DOOR.SYS", crlf_lines(lines));
    }
    // The start-up failure as the local console shows it.
    static bool shows(const std::string& message) { return screen_text().find(message) != std::string::npos; }
};

TEST_F(DoorStart, FailuresGiveTheirMessageAndExitCodeZero) {
    // A valid five-line file: the type, the drop file directory, two blank lines and a 0. The IRQ
    // cases use it so that only the extra parameter can be at fault.
    const std::string good = "GAP\r\n" + dir.prefix() + "\r\n\r\n\r\n0\r\n";
    const struct {
        const char* name;
        std::string cfg;  // "" for no file
        std::vector<std::string> extra;
        // Searched for as a part of the screen text, so a fragment is enough. It must fit on one
        // row, because the rows are joined with line breaks.
        std::string message;
    } cases[] = {
        {"no parameter", "", {}, "\xfe ERROR: Config file name not specified on command line!"},
        {"line 5 letters", "GAP\r\nx\r\n\r\n\r\nfast\r\n", {}, "\xfe Error in configuration file '"},
        {"type with a blank",
         "GAP \r\nx\r\n\r\n\r\n0\r\n",
         {},
         "\xfe Error in configuration--invalid BBS type 'GAP '!"},
        {"unknown type upper-cased", "maximus\r\nx\r\n\r\n\r\n0\r\n", {}, "invalid BBS type 'MAXIMUS'!"},
        {"IRQ 16", good, {"16"}, "\xfe ERROR: Invalid Nonstandard IRQ!"},
        {"IRQ -1", good, {"-1"}, "\xfe ERROR: Invalid Nonstandard IRQ!"},
    };
    write_door_sys();
    for (const auto& c : cases) {
        // Each case needs a fresh door, or a message left on the screen by the previous case could
        // satisfy the search.
        SetUp();
        // The line object is shared by all cases, so what an earlier one sent is dropped before
        // the check below.
        line.sent.clear();
        write_door_sys();
        std::vector<std::string> params;
        // Without a configuration the vector holds just the program name, which is the "no
        // parameter" case.
        if (!c.cfg.empty()) params.push_back(config(c.cfg));
        params.insert(params.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(start(params), 0) << c.name;
        EXPECT_TRUE(shows(c.message)) << c.name << "\n" << screen_text();
        EXPECT_EQ(line.sent.find("rror"), std::string::npos) << c.name;  // never to the caller
        EXPECT_EQ(row_text(24), "") << c.name;                           // the shutdown cleared the status rows
    }
}

TEST_F(DoorStart, UnopenableFileNamesThePathAsTyped) {
    EXPECT_EQ(start({"no/such.cfg"}), 0);
    EXPECT_EQ(screen().pending_bells, 2u);
    EXPECT_TRUE(shows("\xfe ERROR: Unable to open file 'no/such.cfg'!"));
}

TEST_F(DoorStart, LocalLogonInAnyCaseAsksUntilANameIsGiven) {
    // The type is not a known one, yet the local logon goes through, so it is not rejected on this
    // path.
    const std::string cfg = config("nonsense\r\n\r\n\r\n\r\n0\r\n");
    // The first Enter gives an empty name and the question is asked again. Three blanks then count
    // as a name and are kept untrimmed.
    EXPECT_EQ(start({cfg, "/l"}, "\r   \r"), -1);
    EXPECT_EQ(caller_info.user_name, "   ");
    EXPECT_EQ(caller_info.baud_rate, 0);
    EXPECT_EQ(caller_info.node_number, 1);
    EXPECT_EQ(door_config.irq_override, 0);
    EXPECT_NE(row_text(25).find("(LOCAL)"), std::string::npos);
    // The window stops at row 23, which keeps the status rows 24 and 25 out of the door's output.
    EXPECT_EQ(screen().window, (platform::Window{1, 1, 80, 23}));
}

TEST_F(DoorStart, DropFileAndIrqParameter) {
    write_door_sys();
    // The type is in lower case and the directory is the plain path. The check below expects
    // drop_file_dir to equal dir.prefix(), so the stored form is the adjusted one and not the text
    // of the file.
    const std::string cfg = config("gap\r\n" + dir.path.string() + "\r\n\r\n\r\n0\r\n");
    EXPECT_EQ(start({cfg, "7"}), -1);
    EXPECT_EQ(door_config.irq_override, 7);
    EXPECT_EQ(door_config.drop_file_dir, dir.prefix());
    EXPECT_EQ(caller_info.user_name, "Ann Caller");
    EXPECT_EQ(caller_info.baud_rate, 19200);
    EXPECT_EQ(caller_info.node_number, 4);

    // Without a fresh door the 7 and the caller's name from the first start could still be in the
    // records and hide what the second start does.
    SetUp();
    EXPECT_EQ(start({cfg, "/X"}), -1);  // neither a local logon nor an error
    EXPECT_EQ(door_config.irq_override, 0);
    EXPECT_EQ(caller_info.user_name, "Ann Caller");
}

TEST_F(DoorStart, LockedSpeedAndANumberOnTheNextLine) {
    write_door_sys();
    const std::string cfg = config("GAP\r\n" + dir.prefix() + "\r\n\r\n\r\n\r\n8\r\n");
    EXPECT_EQ(start({cfg}), -1);
    EXPECT_EQ(door_config.locked_baud, 8);
}

TEST(DoorConfigText, UpperCaseAndSeparator) {
    // Only the ASCII letter changes; the byte 0xE4 passes through untouched.
    EXPECT_EQ(upper_case("gap \xe4z"), "GAP \xe4Z");
    // Either slash counts as a final separator, but the one added is always a forward slash. An
    // empty path therefore becomes "/".
    EXPECT_EQ(with_final_separator("C:\\BBS"), "C:\\BBS/");
    EXPECT_EQ(with_final_separator("C:\\BBS\\"), "C:\\BBS\\");
    EXPECT_EQ(with_final_separator("/bbs/"), "/bbs/");
    EXPECT_EQ(with_final_separator(""), "/");
}

// Scripted answers for the detection. The defaults are those of the first table row, where no
// multitasker is found, and releases counts the calls that reach the probe.
struct ProbeAnswers final : MultitaskerProbe {
    std::uint8_t dv = 0xFF, win = 0x00, major = 5, minor = 0;
    int releases = 0;
    std::uint8_t desqview_al() override { return dv; }
    std::uint8_t windows_al() override { return win; }
    std::uint8_t dos_major() override { return major; }
    std::uint8_t dos_minor() override { return minor; }
    void release(MultitaskerKind) override { ++releases; }
};

// The rows fix the order of the tests. With dv 0x00, win 0xFF and major 20 all present, DESQview
// wins; with win 0x03 and version 20.10, Windows wins over OS/2. Only then does the version
// decide: 20.0 is os2, 20.10 to 20.40 are os2_warp, and 19.10 is none.
TEST(Multitasker, DetectionOrderAndTables) {
    const struct {
        std::uint8_t dv, win, major, minor;
        MultitaskerKind kind;
    } cases[] = {
        {0xFF, 0x00, 5, 0, MultitaskerKind::none},       {0xFF, 0x80, 7, 0, MultitaskerKind::none},
        {0xFF, 0x01, 7, 0, MultitaskerKind::none},       {0xFF, 0x02, 7, 0, MultitaskerKind::none},
        {0xFF, 0xFF, 7, 0, MultitaskerKind::windows},    {0x00, 0xFF, 20, 0, MultitaskerKind::desqview},
        {0xFF, 0x00, 20, 0, MultitaskerKind::os2},       {0xFF, 0x00, 20, 10, MultitaskerKind::os2_warp},
        {0xFF, 0x00, 20, 30, MultitaskerKind::os2_warp}, {0xFF, 0x00, 20, 40, MultitaskerKind::os2_warp},
        {0xFF, 0x00, 19, 10, MultitaskerKind::none},     {0xFF, 0x03, 20, 10, MultitaskerKind::windows},
    };
    for (const auto& c : cases) {
        ProbeAnswers p;
        p.dv = c.dv, p.win = c.win, p.major = c.major, p.minor = c.minor;
        EXPECT_EQ(multitasker_detect(p), c.kind)
            << int(c.dv) << " " << int(c.win) << " " << int(c.major) << "." << int(c.minor);
        // The call takes no argument, so it relies on what multitasker_detect just remembered. The
        // probe p must therefore still exist here, and when the kind is none it must not be
        // called.
        multitasker_release();
        EXPECT_EQ(p.releases, c.kind == MultitaskerKind::none ? 0 : 1);
    }
}
}  // namespace
