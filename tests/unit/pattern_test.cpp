// The wildcard search on its own: where the first match starts and how
// long it is, for patterns with stars, classes, escapes and Shift-JIS
// characters (0x82 0xA0 and 0x82 0xA2 are double-byte characters; 0xB1 to
// 0xB5 are half-width katakana, one byte each).
#include <gtest/gtest.h>

#include <string>

#include "builtins/pattern.hpp"

namespace {

constexpr long NONE = -1;

struct Case {
    const char* pattern;
    const char* text;
    long start;  // NONE: no match
    long length;
};

const Case CASES[] = {
    // the calculator's test of a line's first character
    {"[-+(0-9]", "5", 0, 1},
    {"[-+(0-9]", "x", NONE, 0},
    {"[-+(0-9]", "(2", 0, 1},
    {"[-+(0-9]", "-1", 0, 1},
    // empty pattern: a match of length 0 at the start
    {"", "abc", 0, 0},
    {"", "", 0, 0},
    // plain text, searched from each character
    {"bc", "abcbc", 1, 2},
    {"cd", "abc", NONE, 0},
    // the star takes the shortest run after which the rest fits
    {"a*c", "abcabc", 0, 3},
    {"a*b*c", "xaybzc", 1, 5},
    {"*[0-9]", "ab3c", 0, 3},
    {"*", "abc", 0, 3},
    {"*", "", 0, 0},
    {"a*", "xab", 1, 2},
    // the rest after a star fits nowhere: the whole search ends
    {"b*d", "abc", NONE, 0},
    {"b*d", "abcbd", 1, 4},
    // the text ends at the star: the match runs to its end
    {"a*x", "xa", 1, 1},
    // the text ends with pattern left: no later start is tried
    {"?*", "", NONE, 0},
    {"abc", "ab", NONE, 0},
    // ? is one character, a double-byte one included
    {"?", "\x82\xa0z", 0, 2},
    {"a?c", "a\x82\xa0" "c", 0, 4},
    // a double-byte literal needs both bytes; a trail byte is never a start
    {"\x82\xa0", "a\x82\xa0", 1, 2},
    {"\xa0", "\x82\xa0", NONE, 0},
    {"b", "\x82" "bb", 2, 1},
    // escapes
    {"\\*", "a*b", 1, 1},
    {"\\?", "ab?", 2, 1},
    {"\\[a]", "x[a]", 1, 3},
    {"\\", "abc", 0, 0},
    // classes and ranges
    {"[a-c]", "xb", 1, 1},
    {"[c-a]", "b", NONE, 0},
    {"[\\]]", "x]", 1, 1},
    {"[\\-a]", "b-", 1, 1},
    {"[--/]", ".", 0, 1},
    {"[]", "xy", 0, 1},
    {"[]", "\x82\xa0", 0, 2},
    {"[abc", "a", NONE, 0},
    {"[a-", "a", NONE, 0},
    {"[\x82\xa0\x82\xa2]", "a\x82\xa2", 1, 2},
    {"[\x82\xa0]", "\xa0", NONE, 0},
    // an upper bound of ']' matches nothing and the class runs on
    {"[a-]b]", "b", 0, 1},
    {"[a-]b]", "]", NONE, 0},
    // but the first member that matches ends the class at the next ']',
    // read without ranges
    {"[a-]b]", "ab]", 0, 3},
    {"[a-]", "a", 0, 1},
    {"[a-]", "-", NONE, 0},
    {"[+-]", "+", 0, 1},
    {"[+-]", "x+", 1, 1},
    {"[+-]", "-", NONE, 0},
    {"[+-]x", "+x", 0, 2},
    {"[a\\]]x", "a]x", 1, 2},
    {"[a\\]]x", "ax", 0, 2},
    {"[a\x82]]x", "ax", 0, 2},
    // bounds compare as signed bytes
    {"[!-\xb1]", "5", NONE, 0},
    {"[\xb1-\xb5]", "x\xb3", 1, 1},
    // a double-byte range bound is a malformed pattern
    {"[a-\x82\xa0]", "b", NONE, 0},
    {"[\x82\xa0-z]", "z", NONE, 0},
    // ... when it is read: a member that matched before it ends the class
    {"[a-\x82\xa0]", "a", 0, 1},
    {"[\x82\xa0-z]", "\x82\xa0", 0, 2},
    // a class member's trail byte may be ']' without ending the class
    {"[a\x81]]", "a", 0, 1},
    {"[\x81]a]", "a", 0, 1},
    {"[\x81]]", "\x81]", 0, 2},
};

TEST(WildcardSearch, Table) {
    for (const Case& c : CASES) {
        rill::WildcardMatch m = rill::wildcard_search(c.pattern, c.text);
        SCOPED_TRACE(std::string("pattern ") + c.pattern + " text " + c.text);
        if (c.start == NONE) {
            EXPECT_FALSE(m.found);
        } else {
            ASSERT_TRUE(m.found);
            EXPECT_EQ(static_cast<long>(m.start), c.start);
            EXPECT_EQ(static_cast<long>(m.length), c.length);
        }
    }
}

// Many stars are followed without deep recursion, and a long text is
// scanned to its end.
TEST(WildcardSearch, LongInputs) {
    std::string stars(8000, '*');
    std::string text(8000, 'a');
    rill::WildcardMatch m = rill::wildcard_search((stars + "b").c_str(), (text + "b").c_str());
    ASSERT_TRUE(m.found);
    EXPECT_EQ(m.start, 0u);
    EXPECT_EQ(m.length, 8001u);
    EXPECT_FALSE(rill::wildcard_search((stars + "c").c_str(), text.c_str()).found);
}

}  // namespace
