// PC colour numbers put blue in bit 0 and red in bit 2; ANSI colour numbers
// the other way round. Swapping the two bits turns either into the other.
#pragma once

namespace platform {

inline constexpr int swap_pc_ansi_colour(int colour) {
    constexpr int swapped[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return swapped[colour & 7];
}

}  // namespace platform
