/*
 * Runs the key sequence scanner over a table of byte strings and compares the status and the
 * number of bytes used. Each whole sequence is then scanned again prefix by prefix, as it would
 * arrive over a slow line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/caller_keys.hpp"

using namespace runtime;

namespace {
using Status = CallerSequence::Status;

// The copy into unsigned bytes lets "\xB0" reach the scanner as 0xB0 even where char is signed.
CallerSequence scan(const std::string& bytes) {
    const std::vector<std::uint8_t> v(bytes.begin(), bytes.end());
    return scan_caller_sequence(v);
}

TEST(CallerKeys, SequencesOfTheTerminalsKeys) {
    const struct {
        const char* name;
        // The trailing "x" in many cases shows up a scanner that reads too far: "\x1b[Ax" must use
        // 3 bytes, not 4.
        std::string bytes;  // the sequence, then what follows it
        // A byte that breaks a sequence is not counted: "\x1b[1\r" uses 3, which leaves the "\r"
        // for the next scan.
        CallerSequence want;
    } cases[] = {
        {"arrow up", "\x1b[Ax", {Status::whole, 3}},
        {"F1 as SS3", "\x1bOPx", {Status::whole, 3}},
        {"F1 with a modifier as SS3", "\x1bO2Px", {Status::whole, 4}},
        {"F5 with parameters", "\x1b[15;2~x", {Status::whole, 7}},
        {"shift-tab", "\x1b[Z", {Status::whole, 3}},
        {"Linux console F1", "\x1b[[Ax", {Status::whole, 4}},
        {"intermediate byte", "\x1b[1 qx", {Status::whole, 5}},
        {"probe answer", "\x1b[12;40R", {Status::whole, 8}},
        {"a control byte ends a broken sequence before it", "\x1b[1\r", {Status::whole, 3}},
        {"a parameter after an intermediate ends it", "\x1b[ 1", {Status::whole, 3}},
        {"a high byte ends it", "\x1b[1\xB0", {Status::whole, 3}},
        {"an overlong one is cut", "\x1b[" + std::string(40, '1'), {Status::whole, caller_sequence_max}},
        {"Alt and a letter", "\x1bxy", {Status::whole, 2}},
        {"Alt and a digit",
         "\x1b"
         "1",
         {Status::whole, 2}},
        {"Alt and a blank", "\x1b  ", {Status::whole, 2}},
        {"Alt and a high byte", "\x1b\x82", {Status::whole, 2}},
        {"ESC then a control byte stays ESC", "\x1b\r", {Status::none, 0}},
        {"ESC then DEL stays ESC", "\x1b\x7f", {Status::none, 0}},
        {"ESC ESC stays ESC", "\x1b\x1b[A", {Status::none, 0}},
        {"not ESC", "x\x1b[A", {Status::none, 0}},
        {"nothing", "", {Status::none, 0}},
        {"a lone ESC", "\x1b", {Status::unfinished, 1}},
        {"an unfinished CSI", "\x1b[15;", {Status::unfinished, 5}},
        {"an unfinished SS3", "\x1bO", {Status::unfinished, 2}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scan(c.bytes), c.want) << c.name;
        // Byte by byte: every part of a sequence before its end is unfinished.
        if (c.want.status != Status::whole) continue;
        // Starts at 1 because empty input is "none", not "unfinished". For "\x1b[15;2~" n runs
        // from 1 to 6.
        for (std::size_t n = 1; n < c.want.used; ++n)
            EXPECT_EQ(scan(c.bytes.substr(0, n)), (CallerSequence{Status::unfinished, n})) << c.name << " " << n;
    }
}
}  // namespace
