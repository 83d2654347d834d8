// The suggestions of the words catalogue: the edit distance (a swap of two
// neighbours is one edit, the limit stops it early), which words are close
// enough to a slip to be offered, and the names of a program offered for a
// misspelt statement or label.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/error_words.hpp"
#include "state/interpreter.hpp"

using namespace rill;

namespace {

TEST(EditDistance, CountsEachKindOfEditOnce) {
    struct Case {
        const char* a;
        const char* b;
        size_t distance;
    };
    const Case cases[] = {
        {"print", "print", 0},
        {"prnit", "print", 1},  // two neighbours swapped
        {"prnt", "print", 1},   // one left out
        {"priint", "print", 1}, // one more
        {"prant", "print", 1},  // one other
        {"", "abc", 3},
        {"abc", "", 3},
        {"ca", "abc", 3},       // a swap and an insertion on one pair: no shortcut
        {"rpint", "print", 1},
        {"lenght", "length", 1},
        {"kitten", "sitting", 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(edit_distance(c.a, c.b, 10), c.distance) << c.a << " / " << c.b;
        EXPECT_EQ(edit_distance(c.b, c.a, 10), c.distance) << c.b << " / " << c.a;
    }
}

TEST(EditDistance, StopsAboveTheLimit) {
    EXPECT_EQ(edit_distance("kitten", "sitting", 2), 3u);
    EXPECT_EQ(edit_distance("a", "abcdefgh", 2), 3u);  // lengths alone tell
    EXPECT_EQ(edit_distance("abcdef", "uvwxyz", 1), 2u);
    EXPECT_EQ(edit_distance("prnit", "print", 1), 1u);
}

std::vector<std::string> closest(std::string_view word, const std::vector<std::string_view>& candidates) {
    std::vector<std::string> out;
    for (std::string_view w : closest_words(word, candidates)) out.emplace_back(w);
    return out;
}

TEST(ClosestWords, OffersOnlySlips) {
    const std::vector<std::string_view>& k = statement_words();
    using V = std::vector<std::string>;
    EXPECT_EQ(closest("prnit", k), V{"print"});
    EXPECT_EQ(closest("ouptut", k), V{"output"});
    EXPECT_EQ(closest("fro", k), V{"for"});     // two swapped in three bytes
    EXPECT_EQ(closest("nxt", k), V{"next"});    // one left out
    EXPECT_EQ(closest("foo", k), V{});          // "for" with another byte: no slip
    EXPECT_EQ(closest("xy", k), V{});           // too short to guess
    EXPECT_EQ(closest("print", k), V{});        // a keyword itself
    EXPECT_EQ(closest("replase", k), V{"replace"});
    EXPECT_EQ(closest("banana", k), V{});
    // A longer word may take two edits; the nearest win, in their order.
    EXPECT_EQ(closest("locaton", k), V{"location"});
    EXPECT_EQ(closest("pint", k), (V{"print", "int"}));
}

TEST(ClosestWords, AtMostThreeInTheCandidatesOrder) {
    std::vector<std::string_view> c = {"abce", "abcf", "xbcd", "abcd", "abdc", "abcg"};
    EXPECT_EQ(closest("abcx", c), (std::vector<std::string>{"abce", "abcf", "abcd"}));
}

TEST(ClosestName, OffersTheProgramsNames) {
    auto in = std::make_unique<Interpreter>();
    reset_program(*in);
    const char* lines[] = {"@total a,b", "this=a+b", "_@", "loop:", "@twice", "_@", "done:", "goto loop:"};
    int n = 1;
    for (const char* line : lines) in->lines.append_line(line, n++);
    in->lines.append_end_marker();
    // Keywords and subroutines, without their '@'.
    EXPECT_EQ(closest_name(*in, "totl", false), "total");
    EXPECT_EQ(closest_name(*in, "twcie", false), "twice");
    EXPECT_EQ(closest_name(*in, "pint", false), "print or int");
    EXPECT_EQ(closest_name(*in, "loop", false), "");  // a label is no statement
    // Labels, compared without their colons and given with them.
    EXPECT_EQ(closest_name(*in, "lop:", true), "loop:");
    EXPECT_EQ(closest_name(*in, "doen", true), "done:");
    EXPECT_EQ(closest_name(*in, "twice", true), "");  // a head is no label
}

}  // namespace
