/*
 * Reads the options in front of the configuration file name and answers the two that only print
 * something. The parse walks the arguments once and stops at the first query, error, "--" or plain
 * name, leaving its findings in a CommandOptions record. answer_command_query runs that parse
 * itself and turns a help or version request into an exit status. Two further helpers split a drop
 * path into its directory and its file name.
 */
#include "runtime/command_options.hpp"

#include "platform/standard_output.hpp"
#include "runtime/door_config.hpp"
#include "runtime/door_options.hpp"

#ifndef GABBLERY_VERSION
// Must be a string literal, since version_text joins it to its neighbours as adjacent literals.
#define GABBLERY_VERSION "unknown"
#endif

namespace runtime {

CommandOptions parse_command_options(int argc, const char* const* argv) {
    CommandOptions o;
    int i = 1;
    while (i < argc) {
        const std::string_view a = argv[i];
        if (a == "--help" || a == "-h") {
            o.query = CommandOptions::Query::help;
            break;
        }
        if (a == "--version") {
            o.query = CommandOptions::Query::version;
            break;
        }
        if (a == "--") {
            // Steps past "--" and ends the loop, so nothing after it is checked: a configuration
            // file whose name starts with "--" can be given this way.
            ++i;
            break;
        }
        if (a == "--drop" || a.starts_with("--drop=")) {
            const bool joined = a != "--drop";
            // 7 is the length of "--drop=". The separate form takes the next argument whatever it
            // looks like, even another option; "--drop" at the end and a bare "--drop=" both give
            // an empty path and the same error. A later --drop replaces an earlier one.
            const std::string_view path = joined ? a.substr(7) : i + 1 < argc ? argv[i + 1] : "";
            if (path.empty()) {
                o.error = "\xfe ERROR: --drop needs the drop file's directory!";
                break;
            }
            o.drop_path = path;
            i += joined ? 1 : 2;
            continue;
        }
        // Only two dashes make an unknown option; a word such as "-x" falls through and counts as
        // the configuration file name.
        if (a.starts_with("--")) {
            o.error = "\xfe ERROR: Unknown option '" + std::string(a) + "' (gabblery --help lists them)!";
            break;
        }
        // The configuration file name: what follows is /L or the IRQ, never
        // an option, and one there would be silently ignored.
        for (int j = i + 1; j < argc && o.error.empty(); ++j)
            if (std::string_view(argv[j]).starts_with("--"))
                o.error = "\xfe ERROR: Unknown option '" + std::string(argv[j]) +
                          "' after the configuration file (options come first; gabblery --help lists them)!";
        // `i` stays on the name, so `taken` does not count it.
        break;
    }
    // The arguments used up before the configuration file name, without argv[0]: for "--drop /n1
    // door.cfg /L" the loop ends at i = 3 and this is 2. A "--" is counted too.
    o.taken = i - 1;
    return o;
}

// The text is fixed except for the option lines, which option_list_text supplies. A new
// command-line option needs its case in parse_command_options and its line here.
std::string usage_text() {
    return "Usage: gabblery [--drop PATH] door.cfg [/L | IRQ]\n"
           "       gabblery attach [NODE | --pid PID]\n"
           "       gabblery post [--node N] [--from NAME] TEXT door.cfg\n"
           "       gabblery who [--json] door.cfg\n"
           "       gabblery --help | --version\n"
           "\n"
           "Gabblery, a multi-user, multi-node chat door. The BBS starts one copy per\n"
           "caller; the copies talk through the node directory (configuration line 7).\n"
           "\n"
           "  door.cfg      the nine-line configuration file: line 1 the BBS type (GAP,\n"
           "                PCB, SF, RBBS, WC, TRIBBS, WWIV, DOOR32), line 2 the drop\n"
           "                file's directory, line 5 a locked speed, line 6 the highest\n"
           "                node, line 7 the node directory, line 8 the kick level\n"
           "  /L            local logon: the sysop types a name, no drop file is read\n"
           "  IRQ           a number 0 to 15 after door.cfg: accepted, no meaning on Linux\n"
           "  --drop PATH   the node's drop-file directory, or the drop file itself, in\n"
           "                place of configuration line 2: one door.cfg for every node\n"
           "  attach        lists the doors running whose sysop console can be attached\n"
           "  attach NODE   shows node NODE's sysop console here (Ctrl-] detaches)\n"
           "  attach --pid PID  the same for the door with that process id\n"
           "  post TEXT     puts one line into the chat, to every node in chat mode (or\n"
           "                --node N alone), from \"Automated System\" (or --from NAME);\n"
           "                exit 0 delivered, 1 nobody to deliver to, 2 a bad command line\n"
           "  who           the live nodes (node, alias, chat mode, minutes idle,\n"
           "                location); --json as JSON\n"
           "  --help        this text\n"
           "  --version     the version\n"
           "\n"
           "Option lines in door.cfg after line 9, name = value (each off by default):\n" +
           option_list_text() +
           "\n"
           "Environment: GABBLERY_COM1 to GABBLERY_COM4, GABBLERY_LOCAL_LINE and\n"
           "GABBLERY_TELNET wire the caller's line; GABBLERY_CONSOLE chooses the sysop's\n"
           "terminal; GABBLERY_RUNTIME_DIR holds the attach sockets; GABBLERY_LOG names a\n"
           "file that gets every start-up error and each session's start and end; SHELL\n"
           "is the sysop's shell (Alt-D); GABBLERY_CHARSET is the caller's character set.\n"
           "See gabblery(1).\n";
}

std::string version_text() { return "gabblery " GABBLERY_VERSION "\n"; }

// The caller says whether `path` is a directory. For a file, all up to and including the last
// slash or backslash is kept: "/bbs/n1/door.sys" gives "/bbs/n1/", "/door.sys" gives "/", and a
// bare "door.sys" gives "./".
std::string drop_directory(std::string_view path, bool is_directory) {
    if (is_directory) return with_final_separator(path);
    const auto slash = path.find_last_of("/\\");
    if (slash == std::string_view::npos) return "./";
    return std::string(path.substr(0, slash + 1));
}

// Splits at the same separator as drop_directory; a path that ends in one gives an empty name.
std::string drop_file_name_part(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// No value means that no query was asked and the start goes on. A parse error also ends here
// without a value and is not reported by this function.
std::optional<int> answer_command_query(int argc, char** argv) {
    const CommandOptions o = parse_command_options(argc, argv);
    if (o.query == CommandOptions::Query::none) return std::nullopt;
    const bool help = o.query == CommandOptions::Query::help;
    // The exit status: 0 when the text was written, 1 when writing failed.
    return platform::write_standard_output(help ? usage_text() : version_text()) ? 0 : 1;
}

}  // namespace runtime
