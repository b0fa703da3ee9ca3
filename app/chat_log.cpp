/*
 * Keeps the transcript's one descriptor in app_records() and appends stamped lines to it. The
 * functions that build a line never touch the file; chat_log_write adds the time and the line end.
 * A descriptor below 0 means no transcript, and writing then does nothing, so callers need not ask
 * first.
 */
#include "app/chat_log.hpp"

#include <cstring>

#include "app/foreign_text.hpp"
#include "app/records.hpp"
#include "runtime/caller_charset.hpp"
#include "runtime/door.hpp"
#include "runtime/door_exit.hpp"
#include "runtime/node_stamp.hpp"

namespace app {

using namespace runtime;

namespace {
int& log_fd = app_records().chat_log_fd;

// Control bytes are replaced while each character is still one byte, before the conversion to
// UTF-8, so a line feed inside a text does not split its entry in two.
std::string shown(std::string_view cp437) {
    std::string out;
    append_caller_utf8(out, neutralise_controls(cp437));
    return out;
}

std::string who(int node, std::string_view alias) { return "node " + std::to_string(node) + " " + shown(alias); }
}  // namespace

void chat_log_open() {
    const std::string& path = door_config.options.chat_log;
    if (path.empty() || log_fd >= 0) return;
    const int fd = door_append_open(path);
    // A failed open returns the negated errno value, hence strerror(-fd) below; log_fd keeps its
    // negative value.
    if (fd < 0) {
        door_startup_warning("\xfe Cannot open the chat log '" + path + "' (" + std::strerror(-fd) +
                             "): the chat goes on without it.");
        return;
    }
    log_fd = fd;
}

void chat_log_close() {
    door_append_close(log_fd);
    // Lets a later chat_log_open open the file again, which it refuses while log_fd is 0 or more.
    log_fd = -1;
}

std::string chat_log_public_line(int node, std::string_view alias, std::string_view text) {
    return who(node, alias) + ": " + shown(text);
}

std::string chat_log_notice_line(int node, std::string_view text) {
    return "node " + std::to_string(node) + " notice: " + shown(text);
}

std::string chat_log_private_line(int node, std::string_view alias, std::string_view to_node,
                                  std::string_view to_alias) {
    return who(node, alias) + " sent a private message to node " + std::string(to_node) + " " + shown(to_alias);
}

std::string chat_log_kick_line(int node, std::string_view alias, std::string_view to_node, std::string_view to_alias) {
    return who(node, alias) + " kicked node " + std::string(to_node) + " " + shown(to_alias);
}

std::string chat_log_post_line(std::string_view sender, std::string_view text) {
    return "post " + shown(sender) + ": " + shown(text);
}

void chat_log_write(std::string_view line) {
    if (log_fd < 0) return;
    // The whole entry is built as one string so that it goes out in a single append.
    if (const int e = door_append_line(log_fd, door_local_date_time() + " " + std::string(line) + "\n"))
        door_report_once("\xfe Cannot write the chat log '" + door_config.options.chat_log + "' (" + std::strerror(e) +
                         "): lines are missing from it");
}

}  // namespace app
