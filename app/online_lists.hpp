// The who-is-online lists: one row per node with a presence file, 15 rows
// a page, a forced pause between pages (Q ends the list).
#pragma once

#include <string>

#include "app/presence.hpp"

namespace app {

void list_all_users();
// The same rows; the heading differs and from page 2 on names the
// conference area.
void list_conference_users();

// The row of node `n`: number, alias, location and speed, each padded with
// dots to its column (10, 38, 68) where it is short enough; cut at 255.
std::string presence_row(int n, const PresenceRecord& r);
void print_presence_row(int n, const PresenceRecord& r);
// The page pause; sets list_aborted on Q.
void forced_pause();

}  // namespace app
