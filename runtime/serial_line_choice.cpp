/*
 * Walks the possible sources of the caller's line in order; the first branch that matches fills
 * one CallerLineChoice. What is known about the host comes in through the wiring, so nothing here
 * touches a line.
 */
#include "runtime/serial_line_choice.hpp"

#include <climits>

namespace runtime {

namespace {
// The DOOR32.SYS handle as the caller's line, when it can be a descriptor.
bool take_door32_handle(const Door32Line& door32, bool usable, CallerLineChoice& c) {
    // The handle is narrowed to int below, so larger values are turned away first. On false, c is
    // untouched, which the fallbacks rely on.
    if (!usable || door32.handle < 0 || door32.handle > INT_MAX) return false;
    c.target = {platform::LineTarget::Kind::fd, {}, static_cast<int>(door32.handle)};
    c.label = "DOOR32.SYS line handle " + std::to_string(door32.handle);
    return true;
}
}  // namespace

CallerLineChoice choose_caller_line(int port, const Door32Line& door32, bool local_logon,
                                    const CallerLineWiring& wiring) {
    using platform::LineTarget;
    using platform::TelnetSetting;
    const bool forced_on = wiring.telnet == TelnetSetting::on;
    // The BBS negotiated with the client already; the door only decodes.
    const bool decode_telnet = forced_on || wiring.telnet == TelnetSetting::unset;
    CallerLineChoice c;
    c.options = {forced_on, forced_on};
    if (port >= 1 && port <= 4) {
        c.target = wiring.com;
        c.label = "COM" + std::to_string(port) + " line '" + platform::line_name(c.target) + "'";
        // The label outlives the refusal, so the sysop can still be told which port failed.
        if (wiring.com_is_console) {
            c.target = {};
            c.refused = true;
        }
    } else if (!local_logon && (door32.comm_type == 1 || door32.comm_type == 2)) {
        if (!take_door32_handle(door32, wiring.door32_handle_open, c)) {
            c.target = {LineTarget::Kind::stdio, {}, -1};
            c.label = "DOOR32.SYS line 'stdio'";
        }
        // With the setting unset, comm type 2 decodes telnet while the second option stays false.
        if (door32.comm_type == 2) c.options.telnet = decode_telnet;
    } else if (!local_logon && wiring.local.kind != LineTarget::Kind::none) {
        c.target = wiring.local;
        c.label = "local line '" + platform::line_name(c.target) + "'";
    } else if (!local_logon && door32.comm_type == 0 && take_door32_handle(door32, wiring.door32_handle_socket, c)) {
        // The condition has already filled the target and label.
        c.options.telnet = decode_telnet;
    } else {
        // No line was chosen, so a forced telnet setting is dropped too.
        c.options = {};
    }
    return c;
}

}  // namespace runtime
