// The harness's own terminal: what it shows must not depend on where a
// read happened to split the door's output.
#include <string>

#include "harness.hpp"

namespace e2e {
namespace {

TEST(VirtualTerminal, ACharacterSplitBetweenReadsShowsWhole) {
    const std::string bytes = "ab\u2550\u00E9z";
    for (size_t cut = 1; cut < bytes.size(); ++cut) {
        VirtualTerminal term;
        term.feed(std::string_view(bytes).substr(0, cut));
        term.feed(std::string_view(bytes).substr(cut));
        EXPECT_EQ(term.row_text(1), "ab\u2550\u00E9z") << "split after byte " << cut;
    }
}

}  // namespace
}  // namespace e2e
