/*
 * Swaps control bytes one for one in a copy; the unsigned cast spares 80h and up.
 */
#include "app/foreign_text.hpp"

namespace app {

std::string neutralise_controls(std::string_view text) {
    std::string shown(text);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') c = '.';
    return shown;
}

}  // namespace app
