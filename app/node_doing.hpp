// What a node's door is doing, for the sysop's `who` and `post`: a hidden
// file of the node, ".gabblery-<n>-doing" beside its presence file, holding
// one line ("chat mode", "main menu", ...) and published whole on each
// change. Its modification time is the caller's last key, touched at most
// every doing_touch_ms while keys come. Copies that do not write it leave
// both unknown; every copy's sweep removes it with the node's hidden files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app {

inline constexpr long long doing_touch_ms = 30'000;

std::string node_doing_name(std::string_view node_text);

// Connects the own node's doing file to the door's changes of activity and
// to its keys. Each failure to write it is reported once; the door goes on.
void node_doing_install();

struct NodeDoing {
    std::string activity;
    long long idle_minutes = 0;
    bool in_chat() const { return activity == "chat mode"; }
};
// The node's doing file, or nothing when its door keeps none.
std::optional<NodeDoing> node_doing_read(std::string_view node_text);

}  // namespace app
