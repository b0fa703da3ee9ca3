// Telnet on the caller's line, as pure byte logic: what goes out has every
// FFh doubled; what comes in loses its commands (IAC IAC is a data FFh,
// option requests are answered, subnegotiations are swallowed whole up to
// a bound) and
// its line ends are folded to the CR that a BBS caller's Enter is (CR NUL
// and CR LF both give CR). The decoder keeps its state between reads, so a
// command may arrive split over any number of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform::telnet {

inline constexpr std::uint8_t iac = 255, dont = 254, do_ = 253, wont = 252, will = 251, sb = 250, se = 240;
inline constexpr std::uint8_t opt_echo = 1, opt_sga = 3;

// The longest subnegotiation taken (its option byte and data, IAC IAC
// counted once): far beyond any a client sends (a terminal type, a window
// size, a few environment variables). One that runs past it is dropped and
// what follows is data, so an unterminated one cannot leave the door deaf.
inline constexpr std::size_t max_subnegotiation = 512;

struct Decoder {
    enum class State : std::uint8_t { data, after_cr, command, option, sub, sub_command };
    State state = State::data;
    std::uint8_t verb = 0;           // WILL, WONT, DO or DONT awaiting its option
    std::size_t sub_length = 0;      // bytes of the subnegotiation so far
    std::array<bool, 256> ours{};    // options in force on the door's side
    std::array<bool, 256> theirs{};  // options in force on the caller's side
};

// Decodes `in`: the caller's data bytes are appended to `data`, the answers
// owed to the caller's requests to `reply`.
void decode(Decoder& d, std::span<const std::uint8_t> in, std::string& data, std::string& reply);

// Appends `bytes` to `out` with every FFh doubled.
void encode(std::string_view bytes, std::string& out);

// What the door says first when it is the telnet server itself: it echoes
// and suppresses go-ahead, and asks the client to suppress go-ahead, which
// puts a plain telnet client into character-at-a-time mode.
std::string server_offer(Decoder& d);

}  // namespace platform::telnet
