// How long a chat line takes from one node to all the others: N doors in
// chat mode on one node directory; node 1 sends lines, and each is timed
// from just before its Enter key is written until the first byte of it
// reaches each other node's terminal. Twice: local doors on
// pseudo-terminals, and doors on socket lines without a console, as a BBS
// starts them for telnet callers. Also the CPU that an idle door uses in
// chat mode.
//
// Beside them, at the same N (bench/chat_baselines.hpp): the file-handoff
// floor, the wake-up floor of N-1 sleepers, and, where ngircd is
// installed, IRC with one client process per node in one channel, a line
// from one client timed until its first byte reaches each other one's
// terminal; once with sockets as the clients' terminals and once with
// pseudo-terminals; each is set against the doors on the same kind.
//
// The machine's speed drifts over seconds, so all of them run at once and
// are interleaved: each round times one line (or floor sample) of each, in
// an order that changes from round to round, so that all see the same
// machine; each line is still alone in time. Beside each ratio of medians
// is the median of the ratios of the pairs taken in the same round.
//
//   bench_chat [lines, default 30] [node counts, default 2,8,32,128,255]
//   (the counts are a comma-separated list, each 2 to 255)
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/chat_baselines.hpp"
#include "bench/chat_doors.hpp"
#include "bench/proc_cpu.hpp"
#include "tests/e2e/harness.hpp"
#include "tests/e2e/line_harness.hpp"

namespace {
using chat_bench::Clock;
using chat_bench::ms_since;

using Node = ChatDoor;

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// A caller as this process sees it: where the bytes for it arrive, typing
// for it, waiting until its terminal shows a text, reading what came.
struct Seat {
    int fd;
    std::function<void(const std::string&)> send;
    std::function<bool(const std::string&, int)> shows;  // within ms
    std::function<void()> drain;
};

// Waits for the first byte at each of `watched` after `start`, then until
// `text` shows on each; the times in ms of the first bytes, or negative for
// one that never showed the text within `limit_ms`. While first bytes are
// awaited nothing is read or emulated, so that this process's own work on
// one terminal does not delay the time of the next.
std::vector<double> time_arrival(const std::vector<Seat*>& watched, const std::string& text, Clock::time_point start,
                                 int limit_ms) {
    std::vector<double> first(watched.size(), -1.0);
    std::vector<pollfd> fds;
    for (const Seat* n : watched) fds.push_back({n->fd, POLLIN, 0});
    for (std::size_t waiting = fds.size(); waiting > 0;) {
        const int left = limit_ms - static_cast<int>(ms_since(start));
        if (left <= 0 || ::poll(fds.data(), fds.size(), left) <= 0) break;
        const double ms = ms_since(start);
        for (std::size_t i = 0; i < fds.size(); ++i)
            if (fds[i].fd >= 0 && fds[i].revents) {
                first[i] = ms;
                fds[i].fd = -1;
                --waiting;
            }
    }
    for (std::size_t i = 0; i < watched.size(); ++i) {
        if (first[i] < 0) continue;
        const int left = std::max(1, limit_ms - static_cast<int>(ms_since(start)));
        if (!watched[i]->shows(text, left)) first[i] = -1;
    }
    return first;
}

// A door on a socket line, headless, as a BBS starts it for a telnet
// caller: DOOR32.SYS comm type 2 with the socket inherited as handle 7.
struct LineNode {
    e2e::CallerSide caller{e2e::CallerSide::Kind::socket, true};
    std::unique_ptr<e2e::LineDoor> door;
};

bool enter_chat_on_line(e2e::DoorSite& site, LineNode& node, int n, int count, const DoorEnv& env) {
    const auto dir = site.dir / ("line" + std::to_string(n));
    std::filesystem::create_directory(dir);
    const std::string name = "Bench " + std::to_string(n);
    e2e::write_file(dir / "DOOR32.SYS", crlf_lines({"2", std::to_string(e2e::door32_handle), "38400", "Bench BBS", "1",
                                                    name, name, "100", "10", "1", std::to_string(n)}));
    e2e::DoorConfig c = site.default_config();
    c.bbs_type = "DOOR32";
    c.drop_dir = dir.string() + "/";
    c.highest_node = std::to_string(count);
    e2e::write_file(dir / "door.cfg", c.bytes());
    e2e::LineDoorOptions o;
    o.args = {(dir / "door.cfg").string()};
    o.cwd = site.dir.path;
    o.env = env;
    o.env.emplace_back("GABBLERY_CONSOLE", "none");
    o.inherit = {{e2e::door32_handle, node.caller.door_fd()}};
    node.door = std::make_unique<e2e::LineDoor>(o, std::vector<e2e::CallerSide*>{&node.caller});
    node.caller.release_door_end();
    const auto step = [&](const std::string& wait_for, const char* key) {
        if (!node.door->wait_for([&] { return node.caller.view().contains(wait_for); }, 10000)) return false;
        node.caller.send(key);
        return true;
    };
    return step(std::string(e2e::question), "y") && step("Please select your username", "1") &&
           step("Please enter your choice", "3") && step("You have entered Chat Mode", "");
}

// A runtime directory of its own for one set of doors, so that the doors
// of one setup never meet those of another.
DoorEnv own_runtime_dir(const e2e::DoorSite& site) {
    const auto dir = site.dir / "run";
    std::filesystem::create_directory(dir);
    ::chmod(dir.c_str(), 0700);
    return {{"GABBLERY_RUNTIME_DIR", dir.string()}};
}

// Timings in ms: `all` of them, and one for each round (the median of the
// round's where it takes several) to pair with others of the same round.
struct Series {
    std::vector<double> all, per_round;
    void add_round(std::vector<double> ms) {
        all.insert(all.end(), ms.begin(), ms.end());
        per_round.push_back(percentile(std::move(ms), 0.5));
    }
};

// One of the four setups: its callers' terminals, how a line is typed on
// them, and what it measured.
struct Case {
    const char* name;
    std::vector<Seat> seats;
    // All the sender does before the timed write of `text`.
    std::function<bool(Seat& from, const std::string& text)> type;
    // A door goes on after its line (links, rings by slot) and reads its
    // next key only when done: it types its next line as soon as one has
    // come, so that this work is over before another setup's line.
    bool types_ahead = false;
    std::string typed;
    // The timed write.
    std::function<void(Seat& from, const std::string& text)> enter;
    bool clients_take_turns = false;
    // The least time between two lines of this case.
    int spacing_ms = 0;
    std::optional<Clock::time_point> last_sent;
    Series to_two, to_last;
    std::string trouble;  // why it has no figures: its setup did not start or a line never came
    bool live() const { return trouble.empty(); }
};

Case door_case(const char* name) {
    Case c;
    c.name = name;
    c.type = [](Seat& one, const std::string& text) {
        one.send("b");
        if (!one.shows("Type Message", 10000)) return false;
        one.send(text.substr(1));
        return one.shows(text, 10000);
    };
    c.enter = [](Seat& one, const std::string&) { one.send("\r"); };
    c.types_ahead = true;
    return c;
}

Case irc_case(const char* name, chat_bench::IrcServer& server) {
    Case c;
    c.name = name;
    for (int fd : server.terminals())
        c.seats.push_back({fd, [fd](const std::string& b) { chat_bench::send_all(fd, b); },
                           [fd](const std::string& text, int ms) { return chat_bench::read_until(fd, text, ms); },
                           [fd] { chat_bench::drain_terminal(fd); }});
    c.type = [](Seat&, const std::string&) { return true; };
    c.enter = [](Seat& from, const std::string& text) { from.send(chat_bench::IrcServer::line_bytes(text)); };
    // The server holds back a client that sends more than a few lines a
    // second, for a second: the clients take turns, and lines are spaced.
    c.clients_take_turns = true;
    c.spacing_ms = 120;
    return c;
}

// Line `text` of round `round` in case `c`, timed to the first byte at
// node 2 and at the last of the others; `settle` brings every setup to
// rest just before the timed write; `next` is the case's next line. The
// case is dropped when its line never comes everywhere.
void time_line(Case& c, int round, const std::string& text, const std::string& next,
               const std::function<void()>& settle) {
    const std::size_t from = c.clients_take_turns ? static_cast<std::size_t>(round) % c.seats.size() : 0;
    std::vector<Seat*> rest;
    for (std::size_t i = 0; i < c.seats.size(); ++i)
        if (i != from) rest.push_back(&c.seats[i]);
    if (c.last_sent) {
        const double wait = c.spacing_ms - ms_since(*c.last_sent);
        if (wait > 0) ::usleep(static_cast<useconds_t>(wait * 1000));
    }
    if (c.typed != text && !c.type(c.seats[from], text)) {
        c.trouble = "line " + std::to_string(round) + " could not be typed";
        return;
    }
    settle();
    const auto start = Clock::now();
    c.enter(c.seats[from], text);
    c.last_sent = start;
    const auto at = time_arrival(rest, text, start, 60000);
    if (std::any_of(at.begin(), at.end(), [](double ms) { return ms < 0; })) {
        c.trouble = "line " + std::to_string(round) + " never arrived everywhere";
        return;
    }
    c.to_two.add_round({at.front()});
    c.to_last.add_round({*std::max_element(at.begin(), at.end())});
    if (!c.types_ahead) return;
    if (!c.type(c.seats[from], next)) {
        c.trouble = "line " + std::to_string(round + 1) + " could not be typed";
        return;
    }
    c.typed = next;
}

// The order of the six slots in each round: each slot comes at each place
// and after each other slot equally often (a balanced Latin square), so
// none is always first or always follows the same one.
constexpr int slots = 6;
int slot_at(int round, int place) {
    constexpr int first_row[slots] = {0, 1, 5, 2, 4, 3};
    return (first_row[place] + round) % slots;
}

// The median of a[i] / b[i] over the rounds both have, and in how many a[i] < b[i].
struct Paired {
    double ratio = 0;
    int ahead = 0, rounds = 0;
};
Paired paired(const Series& a, const Series& b) {
    Paired p;
    std::vector<double> ratios;
    const std::size_t n = std::min(a.per_round.size(), b.per_round.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (b.per_round[i] <= 0) continue;
        ratios.push_back(a.per_round[i] / b.per_round[i]);
        p.ahead += a.per_round[i] < b.per_round[i] ? 1 : 0;
    }
    p.rounds = static_cast<int>(ratios.size());
    p.ratio = percentile(ratios, 0.5);
    return p;
}

void row(const std::string& what, const Series& v, const Series* against = nullptr, const char* name = "",
         bool ahead = false) {
    const double median = percentile(v.all, 0.5), p99 = percentile(v.all, 0.99);
    std::printf("  %-26s median %8.3f ms, 99th %8.3f ms, worst %8.3f ms", what.c_str(), median, p99,
                percentile(v.all, 1.0));
    if (against && !against->all.empty()) {
        const Paired p = paired(v, *against);
        std::printf("  (%5.2f x / %5.2f x %s, paired %5.2f x", median / percentile(against->all, 0.5),
                    p99 / percentile(against->all, 0.99), name, p.ratio);
        if (ahead) std::printf(", ahead in %d of %d", p.ahead, p.rounds);
        std::printf(")");
    }
    std::printf("\n");
}

// A case's figures, or why it has none.
void case_row(const std::string& what, const Case& c, const Series& v, const Series* against = nullptr,
              const char* name = "", bool ahead = false) {
    if (c.live())
        row(what, v, against, name, ahead);
    else
        std::printf("  %-26s %s\n", what.c_str(), c.trouble.c_str());
}

void measure_idle(const std::vector<std::unique_ptr<Node>>& nodes) {
    const auto drain_all = [&] {
        for (auto& n : nodes) n->term.drain();
    };
    for (int round = 0; round < 4; ++round) {
        drain_all();
        ::usleep(50000);
    }
    long before = 0;
    for (auto& n : nodes) before += cpu_ticks(n->door->pid());
    const auto idle_start = Clock::now();
    while (Clock::now() - idle_start < std::chrono::seconds(10)) {
        ::usleep(100000);
        drain_all();
    }
    const double wall = std::chrono::duration<double>(Clock::now() - idle_start).count();
    long ticks = -before;
    for (auto& n : nodes) ticks += cpu_ticks(n->door->pid());
    const auto count = static_cast<double>(nodes.size());
    std::printf("idle in chat mode: %ld CPU ticks for %zu doors in %.1f s = %.4f %% of one CPU each\n", ticks,
                nodes.size(), wall,
                100.0 * static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK)) / wall / count);
}

int run(int count, int lines, bool idle) {
    std::printf("%d nodes, %d lines from node 1, interleaved; load average %s\n", count, lines, load_average().c_str());
    std::fflush(stdout);
    e2e::DoorSite site, line_site;
    // Every setup first, so that the rounds find them all running.
    auto handoff = std::make_unique<chat_bench::HandoffFloor>(site.dir / "floor");
    auto wakeups = std::make_unique<chat_bench::WakeupFloor>(count - 1);
    // IRC clients on sockets as their terminals, and on pseudo-terminals
    // as the doors are: what a terminal costs shows beside what the server does.
    const bool have_ircd = ::access(chat_bench::ircd, X_OK) == 0;
    const auto start_irc = [&](const char* dir, bool ptys) {
        return have_ircd ? chat_bench::IrcServer::start(site.dir / dir, count, ptys) : std::nullopt;
    };
    std::optional<chat_bench::IrcServer> irc = start_irc("irc", false), irc_pty = start_irc("irc-pty", true);

    const std::vector<std::unique_ptr<Node>> nodes = enter_chat_all(site, count, count, {}, own_runtime_dir(site));
    // The same on socket lines, each door on a directory of its own site.
    std::vector<std::unique_ptr<LineNode>> line_nodes;
    const DoorEnv line_env = own_runtime_dir(line_site);
    for (int n = 1; n <= count; ++n) {
        line_nodes.push_back(std::make_unique<LineNode>());
        if (!enter_chat_on_line(line_site, *line_nodes.back(), n, count, line_env)) {
            std::fprintf(stderr, "line node %d did not reach chat mode\n%s\n", n,
                         line_nodes.back()->caller.view().dump().c_str());
            line_nodes.clear();
            break;
        }
    }

    Case irc_case_sockets = irc ? irc_case("IRC, clients on sockets", *irc) : Case{};
    Case irc_case_ptys = irc_pty ? irc_case("IRC, clients on ptys", *irc_pty) : Case{};
    Case door_ptys = door_case("door on ptys");
    Case door_lines = door_case("door on sockets");
    const std::string no_irc = have_ircd ? "the server did not answer"
                                         : std::string("no ngircd at ") + chat_bench::ircd;
    if (!irc) irc_case_sockets.trouble = no_irc;
    if (!irc_pty) irc_case_ptys.trouble = no_irc;
    for (auto& n : nodes) {
        Node* node = n.get();
        door_ptys.seats.push_back({node->term.master_fd(), [node](const std::string& b) { node->term.send(b); },
                                   [node](const std::string& text, int ms) {
                                       return static_cast<bool>(node->door->wait_for(node->term, text, ms));
                                   },
                                   [node] { node->term.drain(); }});
    }
    if (nodes.empty()) door_ptys.trouble = "the doors did not reach chat mode";
    for (auto& n : line_nodes) {
        LineNode* node = n.get();
        door_lines.seats.push_back(
            {node->caller.fd(), [node](const std::string& b) { node->caller.send(b); },
             [node](const std::string& text, int ms) {
                 return static_cast<bool>(node->door->wait_for([&] { return node->caller.view().contains(text); }, ms));
             },
             [node] { node->caller.drain(); }});
    }
    if (line_nodes.empty()) door_lines.trouble = "the doors did not reach chat mode";

    Case* const cases[] = {&irc_case_sockets, &irc_case_ptys, &door_ptys, &door_lines};
    // Each line is timed alone: every node of every setup has shown the
    // last one and settled before the next is written.
    const auto settle = [&] {
        ::usleep(20000);
        for (Case* c : cases)
            if (c->live())
                for (Seat& s : c->seats) s.drain();
    };
    // The floors take several samples a round where the lines are few.
    const int floor_samples = std::max(1, (200 + lines - 1) / lines);
    Series handoff_ms, wakeup_ms;
    bool floors_failed = false;
    const auto floor_round = [&](auto& floor, Series& into) {
        settle();
        std::vector<double> ms;
        for (int k = 0; k < floor_samples && !floors_failed; ++k) {
            if (k > 0) ::usleep(2000);
            const auto one = floor.sample();
            if (one)
                ms.push_back(*one);
            else
                floors_failed = true;
        }
        if (!floors_failed) into.add_round(std::move(ms));
    };
    const auto line_text = [](int round) { return "bench line " + std::to_string(round) + " end"; };
    for (int round = 0; round < lines && !floors_failed; ++round) {
        const std::string text = line_text(round);
        for (int place = 0; place < slots; ++place) {
            const int slot = slot_at(round, place);
            if (slot == 0)
                floor_round(*handoff, handoff_ms);
            else if (slot == 1)
                floor_round(*wakeups, wakeup_ms);
            else if (Case& c = *cases[slot - 2]; c.live()) {
                time_line(c, round, text, line_text(round + 1), settle);
                if (!c.live()) std::fprintf(stderr, "%s: %s\n", c.name, c.trouble.c_str());
            }
        }
    }
    if (floors_failed) {
        std::fprintf(stderr, "the floors could not be measured\n");
        return 1;
    }

    row("file handoff floor:", handoff_ms);
    row("wake-up floor (" + std::to_string(count - 1) + "):", wakeup_ms);
    if (!have_ircd)
        std::printf("  IRC: %s\n", no_irc.c_str());
    else {
        case_row("IRC, clients on sockets:", irc_case_sockets, irc_case_sockets.to_last, &wakeup_ms, "floor");
        case_row("IRC, clients on ptys:", irc_case_ptys, irc_case_ptys.to_last, &wakeup_ms, "floor");
    }
    case_row("door on ptys, to node 2:", door_ptys, door_ptys.to_two, &handoff_ms, "handoff");
    case_row("door on ptys, to the last:", door_ptys, door_ptys.to_last, &wakeup_ms, "floor");
    case_row("door on sockets, node 2:", door_lines, door_lines.to_two, &handoff_ms, "handoff");
    case_row("door on sockets, the last:", door_lines, door_lines.to_last, &wakeup_ms, "floor");
    // Like for like: the doors and the IRC clients on the same kind of terminal.
    if (door_ptys.live() && irc_case_ptys.live())
        row("door / IRC, both on ptys:", door_ptys.to_last, &irc_case_ptys.to_last, "IRC", true);
    if (door_lines.live() && irc_case_sockets.live())
        row("door / IRC, both sockets:", door_lines.to_last, &irc_case_sockets.to_last, "IRC", true);
    std::printf("  load average after: %s\n", load_average().c_str());
    std::fflush(stdout);

    // The CPU of idle doors is measured with nothing else running.
    line_nodes.clear();
    irc.reset();
    irc_pty.reset();
    handoff.reset();
    wakeups.reset();
    if (idle && door_ptys.live()) measure_idle(nodes);
    std::fflush(stdout);
    return door_ptys.live() && door_lines.live() ? 0 : 1;
}

std::vector<int> node_counts(const char* list) {
    std::vector<int> counts;
    std::string item;
    std::istringstream in(list);
    while (std::getline(in, item, ','))
        if (!item.empty()) counts.push_back(std::clamp(std::atoi(item.c_str()), 2, 255));
    return counts;
}
}  // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const std::vector<int> counts = node_counts(argc > 2 ? argv[2] : "2,8,32,128,255");
    raise_descriptor_limit();
    ::signal(SIGPIPE, SIG_IGN);
    for (std::size_t i = 0; i < counts.size(); ++i)
        if (run(counts[i], lines, i + 1 == counts.size()) != 0) return 1;
    return 0;
}
