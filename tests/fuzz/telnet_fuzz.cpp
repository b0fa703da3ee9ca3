// Telnet input of any shape decodes without a fault, never grows, answers
// only with whole commands, and decodes the same however it is split into
// reads. The first byte picks where the input is cut.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/telnet.hpp"

namespace {
// Whole commands only: IAC, then a verb and an option, or a lone command.
bool well_formed(const std::string& reply) {
    for (std::size_t i = 0; i < reply.size();) {
        if (static_cast<std::uint8_t>(reply[i]) != platform::telnet::iac || i + 1 >= reply.size()) return false;
        const auto verb = static_cast<std::uint8_t>(reply[i + 1]);
        const bool with_option = verb >= platform::telnet::will && verb <= platform::telnet::dont;
        i += with_option ? 3 : 2;
        if (i > reply.size()) return false;
    }
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t step = data[0] % 7 + 1;
    const std::span<const std::uint8_t> in(data + 1, size - 1);

    platform::telnet::Decoder whole;
    std::string data_whole, reply_whole;
    platform::telnet::decode(whole, in, data_whole, reply_whole);
    if (data_whole.size() > in.size()) __builtin_trap();
    if (!well_formed(reply_whole)) __builtin_trap();

    platform::telnet::Decoder pieces;
    std::string data_pieces, reply_pieces;
    for (std::size_t at = 0; at < in.size(); at += step)
        platform::telnet::decode(pieces, in.subspan(at, std::min(step, in.size() - at)), data_pieces, reply_pieces);
    if (data_pieces != data_whole || reply_pieces != reply_whole) __builtin_trap();

    // What the door sends is read back as the same bytes (no CR, which is folded).
    std::string sent;
    platform::telnet::encode(data_whole, sent);
    platform::telnet::Decoder back;
    std::string again, reply_back;
    platform::telnet::decode(back, std::span(reinterpret_cast<const std::uint8_t*>(sent.data()), sent.size()), again,
                             reply_back);
    if (data_whole.find('\r') == std::string::npos && (again != data_whole || !reply_back.empty())) __builtin_trap();
    return 0;
}
