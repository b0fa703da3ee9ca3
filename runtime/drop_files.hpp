// The BBS drop-file readers. Each reads its file from door_config's
// drop_file_dir, fills caller_info, and returns only when the file was
// found, opened and read without error; otherwise it ends the door with its
// format's start-up failure message (exit code 0).
#pragma once

#include <string>
#include <string_view>

namespace runtime {

// True when the name is not empty and the file opens for reading and writing.
bool drop_file_exists(std::string_view name);

// `s` without the blanks (20h) at its start and its end; other padding,
// such as 00h, stays.
std::string trim_blanks(std::string_view s);

void read_door_sys();     // DOOR.SYS
void read_dorinfo_def();  // DORINFO1.DEF, else the lowest DORINFO<n>.DEF
// n for a name DORINFO<n>.DEF in any letter case (n from 1 to 9999, without
// leading zeros), else 0.
std::int16_t dorinfo_node_of(std::string_view name);
void read_callinfo_bbs();  // CALLINFO.BBS
void read_sfdoors_dat();   // SFDOORS.DAT
void read_pcboard_sys();   // PCBOARD.SYS with the USERS file
void read_chain_txt();     // CHAIN.TXT
void read_tribbs_sys();    // TRIBBS.SYS
void read_door32_sys();    // DOOR32.SYS

// How DOOR32.SYS says the caller is connected: comm type 0 local, 1 serial,
// 2 telnet, and the open handle (a descriptor) of that line. Kept for the
// caller's line; -1 when no DOOR32.SYS was read.
struct Door32Line {
    int comm_type = 0;
    long handle = -1;
};
extern Door32Line& door32_line;

}  // namespace runtime
