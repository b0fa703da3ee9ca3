/*
 * Publishes the own node's current activity as a one-line file and reads such files back for a
 * given node. node_doing_install hooks publish to activity changes and touch_on_key to key
 * presses; both share written and last_touch_ms, which live in app_records. A successful publish
 * also restarts the touch interval.
 */
#include "app/node_doing.hpp"

#include <cstring>

#include "app/records.hpp"
#include "app/session.hpp"
#include "runtime/door.hpp"
#include "runtime/door_exit.hpp"
#include "runtime/door_input.hpp"
#include "runtime/file_ops.hpp"
#include "runtime/node_stamp.hpp"
#include "runtime/sysop_attach.hpp"
#include "runtime/text_file.hpp"

namespace app {

using namespace runtime;

namespace {
std::int64_t& last_touch_ms = app_records().node_doing.last_touch_ms;
bool& written = app_records().node_doing.written;

std::string own_name() { return node_doing_name(std::to_string(caller_info.node_number)); }

void report(int e, const std::string& name) {
    door_report_once("\xfe Cannot write '" + name + "' (" + std::strerror(e) +
                     "): the sysop's who list shows this node's activity as unknown");
}

void publish(std::string_view what) {
    const std::string name = own_name();
    NodeFileDraft d;
    int e = door_draft_open(d, name);
    // Each step runs only while e is 0, so the first failure is the one reported and an incomplete
    // draft is not published.
    if (e == 0) e = door_draft_write(d, std::string(what) + "\r\n");
    if (e == 0) e = door_draft_close(d);
    if (e == 0) e = door_draft_publish(d, name);
    door_draft_discard(d);
    if (e != 0) return report(e, name);
    written = true;
    last_touch_ms = door_monotonic_ms();
}

void touch_on_key() {
    if (!written) return;
    const std::int64_t now = door_monotonic_ms();
    // After a touch at 100000 ms, keys up to 129999 cause no other; a clock reading behind the
    // last touch does not hold the next one back.
    if (now - last_touch_ms < doing_touch_ms && now >= last_touch_ms) return;
    last_touch_ms = now;
    door_file_touch(own_name());
}
}  // namespace

std::string node_doing_name(std::string_view node_text) { return node_hidden_prefix(node_text) + "doing"; }

void node_doing_install() {
    activity_change_hook = publish;
    key_activity_hook = touch_on_key;
}

std::optional<NodeDoing> node_doing_read(std::string_view node_text) {
    const std::string name = node_doing_name(node_text);
    TextFile f;
    if (text_open_node_file(f, name) != 0) return std::nullopt;
    NodeDoing d;
    d.activity = text_read_line(f);
    text_close(f);
    // The age is taken after the reading, so a file removed in between yields nothing; an age of
    // 150000 ms counts as 2 idle minutes.
    const std::optional<long long> age = door_file_age_ms(name);
    if (f.error > 0 || !age) return std::nullopt;
    d.idle_minutes = *age / 60'000;
    return d;
}

}  // namespace app
