// A caller's line for tests whose transmitter queue holds `capacity` bytes,
// emptied to `wire` by each flush; every send is kept as it came, and the
// most the queue ever held.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line.hpp"

struct QueueLine final : platform::CallerLine {
    explicit QueueLine(std::size_t c) : capacity(c) {}
    std::size_t capacity;
    std::string queue, wire;
    std::vector<std::string> sends;
    std::size_t most_queued = 0;
    void send(std::string_view bytes) override {
        queue.append(bytes);
        sends.emplace_back(bytes);
        most_queued = std::max(most_queued, queue.size());
    }
    void flush() override {
        wire += queue;
        queue.clear();
    }
    bool transmitter_empty() override { return queue.size() < capacity; }
    std::size_t room() override { return capacity - std::min(capacity, queue.size()); }
    std::size_t queued() const override { return queue.size(); }
    std::size_t receive(std::uint8_t*, std::size_t) override { return 0; }
    bool carrier() override { return true; }
    bool clear_to_send() override { return true; }
    int input_fd() const override { return -1; }
};
