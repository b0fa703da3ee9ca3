/*
 * Edits termios structures in memory and touches no device: a change counts only once the caller
 * passes the structure to tcsetattr. Raw mode is the base, and the format and rate setters then
 * replace just their own settings.
 */
#include "platform/line_tty.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace platform {

namespace {
struct Rate {
    std::int32_t bps;
    speed_t code;
};
constexpr Rate rates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

const Rate& nearest(std::int32_t bps) {
    const Rate* best = &rates[0];
    double best_distance = 1e9;
    for (const Rate& r : rates) {
        // The logarithm compares by ratio: from 14,400, 9,600 is 0.41 away and 19,200 only 0.29.
        // Both callers turn away a bps below 1, which has no such distance.
        const double d = std::fabs(std::log(static_cast<double>(r.bps) / bps));
        // Rates rise, so the distance falls to its least and then grows; a tie goes up.
        if (d <= best_distance + 1e-12) {
            best = &r;
            best_distance = std::min(best_distance, d);
        } else {
            break;
        }
    }
    return *best;
}
}  // namespace

std::int32_t tty_standard_rate(std::int32_t bps) { return bps < 1 ? 0 : nearest(bps).bps; }

void tty_make_raw(struct termios& mode) {
    ::cfmakeraw(&mode);
    mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    mode.c_cflag &= ~static_cast<tcflag_t>(HUPCL | CRTSCTS);
    mode.c_cflag |= CREAD;
    // With 0 here an idle tty would read as 0 bytes, which FdLine::receive takes for end of file.
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
}

void tty_set_format(struct termios& mode, int data_bits, int parity, int stop_bits) {
    static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // The old size must be cleared first: CS7 set over CS8 would still read as CS8.
    mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
    mode.c_cflag |= sizes[data_bits < 5 || data_bits > 8 ? 3 : data_bits - 5];
    if (parity == 1) mode.c_cflag |= PARENB;
    if (parity == 2) mode.c_cflag |= PARENB | PARODD;
    if (stop_bits == 2) mode.c_cflag |= CSTOPB;
}

void tty_set_rate(struct termios& mode, std::int32_t bps) {
    if (bps < 1) return;
    const speed_t code = nearest(bps).code;
    ::cfsetispeed(&mode, code);
    ::cfsetospeed(&mode, code);
}

}  // namespace platform
