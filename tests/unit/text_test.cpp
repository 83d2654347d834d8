// The text primitives at their limits: the bounded copy, the searches over
// two-byte characters and quoted sections, trims, space removal, the field
// splitter with its end mark, replace-all and the cut of a first word.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/text.hpp"

using namespace rill;

namespace {

// A heap copy of exactly the text and its terminator, so that a read past
// the terminator is caught by the address sanitizer.
struct Exact {
    explicit Exact(const std::string& s) : size(s.size()), bytes(new char[s.size() + 1]) {
        std::memcpy(bytes.get(), s.c_str(), s.size() + 1);
    }
    char* get() { return bytes.get(); }
    size_t size;
    std::unique_ptr<char[]> bytes;
};

// Position of a found match in text, or -1 for none.
long offset(const char* text, const char* found) { return found ? found - text : -1; }

std::vector<std::string> fields_of(FieldSplitter& s, char* text, char sep) {
    std::vector<std::string> out;
    for (char* f = split_fields(s, text, sep); f != nullptr; f = next_field(s)) out.push_back(f);
    return out;
}

}  // namespace

TEST(CopyText, CutsAtMaxText) {
    struct Case {
        size_t length;
        size_t kept;
    };
    for (Case c : {Case{0, 0}, Case{8191, 8191}, Case{8192, 8192}, Case{8193, 8192}, Case{10000, 8192}}) {
        std::string src(c.length, 'a');
        auto dst = std::make_unique<TextBuffer>();
        std::memset(dst->data, 'z', sizeof dst->data);
        EXPECT_EQ(copy_text(dst->data, src.c_str()), c.kept) << c.length;
        EXPECT_EQ(std::strlen(dst->data), c.kept) << c.length;
        EXPECT_EQ(std::string(dst->data), src.substr(0, c.kept));
    }
}

TEST(CopyText, OverlappingLeftShift) {
    char buf[] = "..abc";
    copy_text(buf, buf + 2);
    EXPECT_STREQ(buf, "abc");
}

TEST(FindText, MatchesOnlyOnCharacterBoundaries) {
    struct Case {
        std::string text, pattern;
        long expected;
    };
    const Case cases[] = {
        {"abcabc", "ca", 2},
        {"abc", "", -1},              // an empty pattern never matches
        {"", "a", -1},                // nor does an empty text
        {"\x82" "a" "a", "a", 2},     // the trail byte 'a' is not a match
        {"\x82" "a", "a", -1},
        {"\x82" "ab", "ab", -1},      // nor a match starting on it
        {"\xE0" "\x82" "a", "\x82", -1},  // a lead-byte value as trail byte
        {"a\x82", "\x82", 1},         // a lead byte standing last
        {"a\x82", "b", -1},           // ... is not stepped over into the terminator
        {"\xA1" "a", "a", 1},         // 0xA0-0xDF are one-byte characters
        {"\xFD" "a", "a", 1},         // 0xFD is no lead byte
        {"\x9F" "a" "\x80" "a", "a", 3},
        {"ab", "abc", -1},            // a pattern longer than the rest
    };
    for (const Case& c : cases) {
        Exact text(c.text);
        EXPECT_EQ(offset(text.get(), find_text(text.get(), c.pattern.c_str())), c.expected)
            << "text '" << c.text << "' pattern '" << c.pattern << "'";
    }
}

TEST(FindUnquoted, SkipsQuotedSections) {
    struct Case {
        std::string text, pattern;
        long expected;
    };
    const Case cases[] = {
        {"if x>1 then print 2", " then ", 6},
        {"if a==\"x then y\" then print 1", " then ", 16},
        {"if a==\"x then y\"", " then ", -1},
        {"if \"abc then print 1", " then ", -1},        // unterminated section first
        {"if 1 then print \"abc", " then ", 4},         // match before the open section
        {"a \"b\"", "\"b", 2},                          // tested at the opening quote
        {"\"a\\\" then \" then x", " then ", 11},       // a protected quote
        {"\"\x82\" then x\"", " then ", -1},            // a trail byte 0x22 inside
        {"\"\x82\"\" then x", " then ", 4},
        {"\x82 then", " then", -1},                     // the trail byte is a space
        {"", "a", -1},
    };
    for (const Case& c : cases) {
        Exact text(c.text);
        EXPECT_EQ(offset(text.get(), find_unquoted(text.get(), c.pattern.c_str())), c.expected)
            << "text '" << c.text << "'";
    }
}

TEST(Trims, RightLeftAndBoth) {
    struct Case {
        std::string text, right, left, both;
    };
    const Case cases[] = {
        {"   ", " ", "", ""},
        {"", "", "", ""},
        {"\t a", "\t a", "a", "a"},
        {"ab \t", "ab", "ab \t", "ab"},
        {" a b ", " a b", "a b ", "a b"},
        {"\t", "\t", "", ""},
    };
    for (const Case& c : cases) {
        char buf[32];
        copy_text(buf, c.text.c_str());
        trim_right(buf);
        EXPECT_EQ(std::string(buf), c.right) << "trim_right '" << c.text << "'";
        copy_text(buf, c.text.c_str());
        trim_left(buf);
        EXPECT_EQ(std::string(buf), c.left) << "trim_left '" << c.text << "'";
        copy_text(buf, c.text.c_str());
        trim_blanks(buf);
        EXPECT_EQ(std::string(buf), c.both) << "trim_blanks '" << c.text << "'";
    }
}

TEST(TrimLeft, ShiftOfAFullBuffer) {
    auto buf = std::make_unique<TextBuffer>();
    std::string text = "  " + std::string(MAX_TEXT - 2, 'x');
    copy_text(buf->data, text.c_str());
    trim_left(buf->data);
    EXPECT_EQ(std::strlen(buf->data), static_cast<size_t>(MAX_TEXT - 2));
}

TEST(RemoveSpaces, OutsideQuotesOnly) {
    struct Case {
        std::string text, expected;
    };
    const Case cases[] = {
        {"x = \"a b\"\t+ 1", "x=\"a b\"\t+1"},  // tabs stay
        {"a b \"c d", "ab\"c d"},                 // an open section stays as it is
        {"\"a\\\" b\" c", "\"a\\\" b\"c"},        // a protected quote
        {"\"\x82\" x\" y", "\"\x82\" x\"y"},      // a trail byte 0x22
        {"   ", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        Exact text(c.text);
        remove_spaces(text.get());
        EXPECT_EQ(std::string(text.get()), c.expected) << "'" << c.text << "'";
    }
    remove_spaces(nullptr);  // no text: nothing happens
}

TEST(RemoveChar, PlainByteWalk) {
    char a[] = "\"a\"b\"";
    remove_char(a, '"');
    EXPECT_STREQ(a, "ab");
    // No two-byte stepping: a trail byte equal to c goes too.
    char b[] = "\x82\"x";
    remove_char(b, '"');
    EXPECT_STREQ(b, "\x82x");
    char c[] = "";
    remove_char(c, 'a');
    EXPECT_STREQ(c, "");
}

TEST(SplitFields, FieldsAndEndMark) {
    FieldSplitter s;
    struct Case {
        std::string text;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"a,,b,", {"a", "", "b", ""}},
        {"\"x,y\",z", {"\"x,y\"", "z"}},
        {"a,\"b,c", {"a", "\"b,c"}},          // open section: the rest is the last field
        {",", {"", ""}},
        {"\x82,a", {"\x82", "a"}},            // bytes one at a time: a trail comma splits
        {"\"\\\",\",q", {"\"\\\",\"", "q"}},  // a protected quote in a section
    };
    for (const Case& c : cases) {
        std::vector<char> buf(c.text.begin(), c.text.end());
        buf.push_back(0);
        buf.push_back('?');  // the spare byte that receives the end mark
        EXPECT_EQ(fields_of(s, buf.data(), ','), c.fields) << "'" << c.text << "'";
        EXPECT_EQ(static_cast<unsigned char>(buf[c.text.size() + 1]), FIELD_END) << c.text;
        EXPECT_EQ(next_field(s), nullptr);  // stays at the end
    }
}

TEST(SplitFields, EmptyTextAndAbandonedSplit) {
    FieldSplitter s;
    char empty[2] = {0, 'x'};
    EXPECT_EQ(split_fields(s, empty, ','), nullptr);
    EXPECT_EQ(next_field(s), nullptr);

    char first[8] = "a,b,c";
    char second[8] = "x;y";
    ASSERT_NE(split_fields(s, first, ','), nullptr);
    ASSERT_STREQ(next_field(s), "b");
    // A new split abandons the previous one.
    EXPECT_STREQ(split_fields(s, second, ';'), "x");
    EXPECT_STREQ(next_field(s), "y");
    EXPECT_EQ(next_field(s), nullptr);
}

TEST(SplitFields, FullBufferKeepsTheEndMarkInside) {
    auto buf = std::make_unique<TextBuffer>();
    std::string text = std::string(MAX_TEXT - 2, 'a') + ",b";
    copy_text(buf->data, text.c_str());
    FieldSplitter s;
    auto fields = fields_of(s, buf->data, ',');
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[1], "b");
    EXPECT_EQ(static_cast<unsigned char>(buf->data[MAX_TEXT + 1]), FIELD_END);
}

TEST(ReplaceAll, NonOverlappingLeftToRight) {
    struct Case {
        std::string text, pattern, replacement, expected;
    };
    const Case cases[] = {
        {"aaa", "aa", "b", "ba"},
        {"abcabc", "b", "XY", "aXYcaXYc"},
        {"abc", "x", "y", "abc"},
        {"\x82" "aa", "a", "X", "\x82" "aX"},  // never on a trail byte
        {"", "a", "b", ""},
        {"abab", "ab", "", ""},
    };
    for (const Case& c : cases) {
        Exact text(c.text);
        auto out = std::make_unique<TextBuffer>();
        EXPECT_EQ(replace_all(out->data, text.get(), c.pattern.c_str(), c.replacement.c_str()),
                  out->data);
        EXPECT_EQ(std::string(out->data), c.expected) << c.text;
    }
}

TEST(ReplaceAll, EmptyPatternAndLongResult) {
    auto out = std::make_unique<TextBuffer>();
    copy_text(out->data, "untouched");
    char text[] = "abc";
    EXPECT_EQ(replace_all(out->data, text, "", "x"), nullptr);
    EXPECT_STREQ(out->data, "untouched");

    // 5000 replacements of two bytes: the result is cut at MAX_TEXT.
    auto big = std::make_unique<TextBuffer>();
    copy_text(big->data, std::string(5000, 'a').c_str());
    replace_all(out->data, big->data, "a", "bb");
    EXPECT_EQ(std::string(out->data), std::string(MAX_TEXT, 'b'));
}

TEST(SplitHead, FirstWordAndRest) {
    struct Case {
        std::string text, head, rest;
    };
    const Case cases[] = {
        {"f[\"a b\"] 1,2", "f[\"a b\"]", "1,2"},  // a key with a space
        {"f 1, 2", "f", "1, 2"},
        {"abc", "abc", ""},
        {"a\\ b c", "a\\ b", "c"},                // a backslash protects the space
        {"\x82  x", "\x82 ", "x"},                 // so does a lead byte
        {"f[\"a\\\" b\"] x", "f[\"a\\\" b\"]", "x"},
        {"f[1 2", "f[1 2", ""},                    // open bracket: no cut
        {"f[\"a ", "f[\"a ", ""},                  // open key
        {"a\\", "a\\", ""},
        {"f[a]b c", "f[a]b", "c"},
    };
    for (const Case& c : cases) {
        Exact text(c.text);
        char* rest = split_head(text.get());
        EXPECT_EQ(std::string(text.get()), c.head) << "'" << c.text << "'";
        EXPECT_EQ(std::string(rest), c.rest) << "'" << c.text << "'";
        EXPECT_LE(rest, text.get() + text.size);  // never past the terminator
    }
}

TEST(ReadDecimal, DecimalOnly) {
    struct Case {
        const char* text;
        double value;
        size_t used;
    };
    const Case cases[] = {
        {"0x10", 0, 1},  // no hexadecimal form
        {"inf", 0, 0},   {"nan", 0, 0},       {"-inf", 0, 0},
        {"1e3", 1000, 3}, {"12abc", 12, 2},    {"1e", 1, 1},
        {"1e+", 1, 1},    {"1e+5", 100000, 4}, {"-x", 0, 0},
        {"+", 0, 0},      {"1.5e-3", 0.0015, 6}, {"1.", 1, 2},
        {"-2.5", -2.5, 4}, {"", 0, 0},         {"0.1.2", 0.1, 3},
    };
    for (const Case& c : cases) {
        size_t used = 99;
        EXPECT_DOUBLE_EQ(read_decimal(c.text, &used), c.value) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
    // A long literal converts exactly its decimal prefix.
    std::string longer = "1" + std::string(200, '0') + "x";
    EXPECT_DOUBLE_EQ(read_decimal(longer.c_str()), 1e200);
}

TEST(ReadDecimal, TextToDoubleAndInt) {
    EXPECT_DOUBLE_EQ(text_to_double("  7"), 7);
    EXPECT_DOUBLE_EQ(text_to_double("\t-0x1F"), 0);
    EXPECT_DOUBLE_EQ(text_to_double("infinity"), 0);
    EXPECT_EQ(text_to_int(" -42z"), -42);
    EXPECT_EQ(text_to_int("99999999999999"), 2147483647);
    EXPECT_EQ(text_to_int("-99999999999999"), -2147483647 - 1);
}
