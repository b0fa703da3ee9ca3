#include "platform/telnet.hpp"

namespace platform::telnet {

namespace {
constexpr std::uint8_t opt_binary = 0;

// The door echoes and never sends go-ahead; 8-bit data is what it sends anyway.
bool we_may(std::uint8_t opt) { return opt == opt_echo || opt == opt_sga || opt == opt_binary; }
bool they_may(std::uint8_t opt) { return opt == opt_sga || opt == opt_binary; }

void say(std::string& reply, std::uint8_t verb, std::uint8_t opt) {
    reply += static_cast<char>(iac);
    reply += static_cast<char>(verb);
    reply += static_cast<char>(opt);
}

// Answers only what changes a state, so two sides can never talk in a loop.
void negotiate(Decoder& d, std::uint8_t verb, std::uint8_t opt, std::string& reply) {
    switch (verb) {
    case do_:
        if (d.ours[opt]) return;
        d.ours[opt] = we_may(opt);
        say(reply, d.ours[opt] ? will : wont, opt);
        return;
    case dont:
        if (!d.ours[opt]) return;
        d.ours[opt] = false;
        say(reply, wont, opt);
        return;
    case will:
        if (d.theirs[opt]) return;
        d.theirs[opt] = they_may(opt);
        say(reply, d.theirs[opt] ? do_ : dont, opt);
        return;
    default:  // WONT
        if (!d.theirs[opt]) return;
        d.theirs[opt] = false;
        say(reply, dont, opt);
        return;
    }
}

void take_data(Decoder& d, std::uint8_t c, std::string& data) {
    using S = Decoder::State;
    if (c == iac) {
        d.state = S::command;
    } else {
        data += static_cast<char>(c);
        d.state = c == '\r' ? S::after_cr : S::data;
    }
}

// One more byte of a subnegotiation: false once it would run past the bound.
bool sub_byte(Decoder& d) {
    if (d.sub_length >= max_subnegotiation) return false;
    ++d.sub_length;
    d.state = Decoder::State::sub;
    return true;
}
}  // namespace

void decode(Decoder& d, std::span<const std::uint8_t> in, std::string& data, std::string& reply) {
    using S = Decoder::State;
    for (const std::uint8_t c : in) {
        switch (d.state) {
        case S::after_cr:
            d.state = S::data;
            if (c == 0 || c == '\n') break;  // the rest of a telnet line end
            take_data(d, c, data);
            break;
        case S::data: take_data(d, c, data); break;
        case S::command:
            if (c == iac) {
                data += static_cast<char>(iac);
                d.state = S::data;
            } else if (c >= will) {
                d.verb = c;
                d.state = S::option;
            } else if (c == sb) {
                d.state = S::sub;
                d.sub_length = 0;
            } else {
                d.state = S::data;  // other commands carry nothing for the door
            }
            break;
        case S::option:
            negotiate(d, d.verb, c, reply);
            d.state = S::data;
            break;
        case S::sub:
            if (c == iac)
                d.state = S::sub_command;
            else if (!sub_byte(d))
                take_data(d, c, data);  // past the bound: dropped, and this is data again
            break;
        case S::sub_command:
            // IAC SE ends it; IAC IAC is a data byte inside it. A stray IAC
            // command is taken as an end, so a broken one cannot swallow the
            // rest of the session.
            if (c == iac) {
                if (!sub_byte(d)) {
                    data += static_cast<char>(iac);  // past the bound: a data FFh
                    d.state = S::data;
                }
            } else {
                d.state = S::data;
            }
            break;
        }
    }
}

void encode(std::string_view bytes, std::string& out) {
    // In runs up to and including each FFh, which is then sent again.
    for (;;) {
        const std::size_t at = bytes.find(static_cast<char>(iac));
        if (at == std::string_view::npos) {
            out.append(bytes);
            return;
        }
        out.append(bytes.substr(0, at + 1));
        out += static_cast<char>(iac);
        bytes.remove_prefix(at + 1);
    }
}

std::string server_offer(Decoder& d) {
    std::string offer;
    d.ours[opt_echo] = d.ours[opt_sga] = d.theirs[opt_sga] = true;
    say(offer, will, opt_echo);
    say(offer, will, opt_sga);
    say(offer, do_, opt_sga);
    return offer;
}

}  // namespace platform::telnet
