/*
 * Checks that neutralise_controls turns sampled control bytes and DEL into dots, leaving space,
 * tilde and high bytes alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/foreign_text.hpp"

using namespace app;

namespace {
TEST(ForeignText, ControlBytesAndDelShowAsDotsAndNothingElseChanges) {
    const std::string text("\x00\x07\x1b\x1f \x7e\x7f\x80\xff", 9);
    EXPECT_EQ(neutralise_controls(text), "...."
                                         " ~.\x80\xff");
}
}  // namespace
