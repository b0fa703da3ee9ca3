// The caller's line as the platform provides it: a transmitter that takes
// bytes, a receiver to read from, and the modem's lines. Real lines (a tty,
// a socket, stdio, an inherited descriptor) are in line_fd.*; the in-memory
// line serves tests.
//
// Sending only queues: bytes leave in bursts at flush(), which the serial
// driver calls before every wait and whenever the transmitter is full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

struct CallerLine {
    virtual ~CallerLine() = default;
    // Queues bytes for the caller; on a hung-up line they vanish.
    virtual void send(std::string_view bytes) = 0;
    // Writes what is queued as far as the line takes it without waiting.
    virtual void flush() {}
    // The transmitter can take another byte: the queue has room.
    virtual bool transmitter_empty() { return true; }
    // How many bytes the transmitter takes before it is full; a line that
    // cannot tell takes one at a time.
    virtual std::size_t room() { return transmitter_empty() ? 1 : 0; }
    // Bytes queued and not yet written; dropping them, for a burst that
    // could not leave in its time.
    virtual std::size_t queued() const { return 0; }
    virtual void discard() {}
    // Reads what is available without waiting; 0 when nothing is.
    virtual std::size_t receive(std::uint8_t* buffer, std::size_t size) = 0;
    virtual bool carrier() = 0;
    virtual bool clear_to_send() = 0;
    // Carrier and CTS change without waking any wait (a tty's modem lines):
    // a wait for them must look again now and then.
    virtual bool modem_lines_polled() const { return false; }
    // The line went away for good (end of file, hang-up, reset, broken pipe).
    virtual bool hung_up() const { return false; }
    // Descriptors that poll readable when bytes or a hang-up arrive, and
    // writable when the transmitter has room; -1 for none (and after a hang-up).
    virtual int input_fd() const = 0;
    virtual int output_fd() const { return -1; }
    // Modem control and line settings; a line without them ignores these.
    virtual void set_modem_lines(bool /*dtr*/, bool /*rts*/) {}
    virtual void set_rate(std::int32_t /*bits_per_second*/) {}
    virtual void set_format(int /*data_bits*/, int /*parity*/, int /*stop_bits*/) {}
    // Gives the line back as it was found; the line is not used afterwards.
    virtual void close() {}
};

// Sleeps until the line has input or hangs up, its transmitter has room
// (when `for_output`), the sysop's terminal or another of the wait's
// sources has input, an ending signal arrives, or `timeout_ms` passes
// (negative: no limit). Nothing else wakes it. The caller takes
// what the sysop's terminal has before each wait (console_key_waiting),
// or the wait returns at once. Ends the door (halt) when
// SIGHUP or SIGTERM has arrived.
// Without `for_input`, the line's input does not wake it (the ring is full
// and what waits in the kernel stays there).
void line_wait(const CallerLine& line, bool for_output, int timeout_ms, bool for_input = true);

struct MemoryLine final : CallerLine {
    std::string sent;
    std::string incoming;
    bool carrier_on = true;
    bool cts_on = true;
    bool tx_empty = true;
    std::size_t room_when_empty = 1;  // what room() gives while tx_empty
    bool dtr = false;
    bool rts = false;
    std::int32_t rate = 0;
    int data_bits = 0, parity = -1, stop_bits = 0;
    int flushes = 0;
    std::size_t flushed = 0;  // how much of `sent` had been sent at the last flush
    bool closed = false;
    void send(std::string_view bytes) override { sent.append(bytes); }
    void flush() override {
        ++flushes;
        flushed = sent.size();
    }
    bool transmitter_empty() override { return tx_empty; }
    std::size_t room() override { return tx_empty ? room_when_empty : 0; }
    std::size_t receive(std::uint8_t* buffer, std::size_t size) override;
    bool carrier() override { return carrier_on; }
    bool clear_to_send() override { return cts_on; }
    int input_fd() const override { return -1; }
    void set_modem_lines(bool d, bool r) override { dtr = d, rts = r; }
    void set_rate(std::int32_t bps) override { rate = bps; }
    void set_format(int d, int p, int s) override { data_bits = d, parity = p, stop_bits = s; }
    void close() override { closed = true; }
};

}  // namespace platform
