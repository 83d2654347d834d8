/*
 * Builds one interpreter and checks that its line list starts with one entry, not empty.
 */
#include <gtest/gtest.h>
#include "core/interpreter.hpp"
TEST(Smoke, Constructs) { rill::Interpreter in; EXPECT_EQ(in.lines.size(), 1); }
