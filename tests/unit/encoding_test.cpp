// The encoding layer on its own: one table of texts in both encodings,
// through both directions whole and one byte at a time, and what happens
// to bytes that do not convert.
#include <gtest/gtest.h>

#include <string>

#include "platform/encoding.hpp"

using namespace rill;

namespace {

// What a character without a Shift-JIS form, or a byte that is no UTF-8,
// becomes inside.
#define NF "\x80"

struct StringSink final : ByteSink {
    std::string bytes;
    void put(const char* p, size_t n) override { bytes.append(p, n); }
};

std::string convert(Direction d, const std::string& in, Flaw* flaw = nullptr) {
    TextConverter c(d);
    StringSink s;
    c.convert(in.data(), in.size(), s);
    c.finish(s);
    if (flaw != nullptr) *flaw = c.flaw();
    return s.bytes;
}

// The same text given one byte a run: a character cut between runs must
// come out whole.
std::string convert_bytewise(Direction d, const std::string& in) {
    TextConverter c(d);
    StringSink s;
    for (char b : in) c.convert(&b, 1, s);
    c.finish(s);
    return s.bytes;
}

struct Pair {
    const char* what;
    std::string utf8;
    std::string sjis;
};

const Pair PAIRS[] = {
    {"ASCII with an ANSI sequence", "a\\~\x1b[2J\x1b[3;10H\r\n", "a\\~\x1b[2J\x1b[3;10H\r\n"},
    {"kana", "あいうアイウ", "\x82\xa0\x82\xa2\x82\xa4\x83\x41\x83\x43\x83\x45"},
    {"kanji", "日本語です", "\x93\xfa\x96\x7b\x8c\xea\x82\xc5\x82\xb7"},
    {"half-width katakana", "ｱｲｳﾞ", "\xb1\xb2\xb3\xde"},
    {"NEC extensions", "①Ⅰ㈱", "\x87\x40\x87\x54\x87\x8a"},
    {"IBM extensions", "ⅰ纊", "\xfa\x40\xfa\x5c"},
    {"CP932's own wave dash", "～", "\x81\x60"},
    {"a trail byte that is a backslash", "表ソ", "\x95\x5c\x83\x5c"},
};

}  // namespace

TEST(Encoding, TableOfTextsBothWaysWholeAndCut) {
    ASSERT_TRUE(open_converters());
    for (const Pair& p : PAIRS) {
        EXPECT_EQ(convert(Direction::TO_UTF8, p.sjis), p.utf8) << p.what;
        EXPECT_EQ(convert(Direction::FROM_UTF8, p.utf8), p.sjis) << p.what;
        EXPECT_EQ(convert_bytewise(Direction::TO_UTF8, p.sjis), p.utf8) << p.what;
        EXPECT_EQ(convert_bytewise(Direction::FROM_UTF8, p.utf8), p.sjis) << p.what;
        Flaw f;
        convert(Direction::FROM_UTF8, p.utf8, &f);
        EXPECT_EQ(f.kind, Flaw::NONE) << p.what;
    }
}

TEST(Encoding, BytesThatDoNotConvertAreReplacedAndNamed) {
    ASSERT_TRUE(open_converters());
    const std::string FFFD = "\xef\xbf\xbd";
    struct Case {
        Direction d;
        std::string in, out;
        Flaw::Kind kind;
        uint32_t code_point;
        unsigned char byte;
    };
    const Case cases[] = {
        // Towards UTF-8: never dropped, never more than one mark for a pair.
        {Direction::TO_UTF8, "a\x80z", "a" + FFFD + "z", Flaw::INVALID, 0, 0x80},
        {Direction::TO_UTF8, "\xa0\xfd\xff", FFFD + FFFD + FFFD, Flaw::INVALID, 0, 0xa0},
        {Direction::TO_UTF8, "\x85\x9f!", FFFD + "!", Flaw::INVALID, 0, 0x85},
        // A lead byte before an ASCII byte: the ASCII byte still shows.
        {Direction::TO_UTF8, "\x81\n\x85@", FFFD + "\n" + FFFD + "@", Flaw::INVALID, 0, 0x81},
        {Direction::TO_UTF8, "end\x93", "end" + FFFD, Flaw::INVALID, 0, 0x93},
        // Towards Shift-JIS: a character without a form is named, and stands
        // as the byte 0x80, which is no Shift-JIS text.
        {Direction::FROM_UTF8, "1€2", "1" NF "2", Flaw::NO_FORM, 0x20ac, 0},
        {Direction::FROM_UTF8, "😀", NF, Flaw::NO_FORM, 0x1f600, 0},
        // The yen sign and the overline are no backslash and no tilde:
        // those would change what a script says.
        {Direction::FROM_UTF8, "\"100¥\"", "\"100" NF "\"", Flaw::NO_FORM, 0xa5, 0},
        {Direction::FROM_UTF8, "\xe6¥‾日", NF NF NF "\x93\xfa", Flaw::INVALID, 0, 0xe6},
        {Direction::FROM_UTF8, "a‾b¥", "a" NF "b" NF, Flaw::NO_FORM, 0x203e, 0},
        {Direction::FROM_UTF8, "x\xffy", "x" NF "y", Flaw::INVALID, 0, 0xff},
        {Direction::FROM_UTF8, "\xe3" "A", NF "A", Flaw::INVALID, 0, 0xe3},
        {Direction::FROM_UTF8, "\xed\xa0\x80", NF NF NF, Flaw::INVALID, 0, 0xed},  // a surrogate
        {Direction::FROM_UTF8, "\xc0\xaf", NF NF, Flaw::INVALID, 0, 0xc0},       // overlong
        {Direction::FROM_UTF8, "ok\xe3\x81", "ok" NF NF, Flaw::INVALID, 0, 0xe3},   // cut at the end
    };
    for (const Case& c : cases) {
        Flaw f;
        EXPECT_EQ(convert(c.d, c.in, &f), c.out) << c.in;
        EXPECT_EQ(f.kind, c.kind) << c.in;
        EXPECT_EQ(f.code_point, c.code_point) << c.in;
        EXPECT_EQ(f.byte, c.byte) << c.in;
        EXPECT_EQ(convert_bytewise(c.d, c.in), c.out) << c.in;
    }
}

TEST(Encoding, KeptTailWaitsForItsCharacterOnly) {
    ASSERT_TRUE(open_converters());
    TextConverter c(Direction::FROM_UTF8);
    StringSink s;
    c.convert("\xe6\x97", 2, s);  // the first two bytes of 日
    EXPECT_EQ(s.bytes, "");
    EXPECT_TRUE(c.has_tail());
    c.convert("\xa5z", 2, s);
    EXPECT_EQ(s.bytes, "\x93\xfaz");
    EXPECT_FALSE(c.has_tail());
    // A byte that cannot continue it ends the cut character at once.
    c.convert("\xe6", 1, s);
    c.convert("\n", 1, s);
    EXPECT_EQ(s.bytes, "\x93\xfaz" NF "\n");
    EXPECT_FALSE(c.has_tail());
}

TEST(Encoding, ConvertTextIsBounded) {
    ASSERT_TRUE(open_converters());
    char out[6];
    // Three characters of three UTF-8 bytes each do not fit in five bytes.
    EXPECT_EQ(convert_text(Direction::TO_UTF8, "\x93\xfa\x96\x7b\x8c\xea", 6, out, sizeof out), 5u);
    EXPECT_EQ(std::string(out), "日\xe6\x9c");
    Flaw f;
    EXPECT_EQ(convert_text(Direction::FROM_UTF8, "日本", 6, out, sizeof out, &f), 4u);
    EXPECT_EQ(std::string(out), "\x93\xfa\x96\x7b");
    EXPECT_EQ(f.kind, Flaw::NONE);
}

TEST(Encoding, Utf8CheckAndMarks) {
    struct Case {
        std::string text;
        bool utf8;
    };
    const Case cases[] = {
        {"print 1\n", false},                      // ASCII only: nothing to say
        {"print \"日本語です\"\n", true},
        {"print \"\x93\xfa\x96\x7b\x8c\xea\"\n", false},  // Shift-JIS
        {"\xef\xbb\xbfprint 1\n", true},
        {"ok \xe6\x97", false},                   // cut at the very end
        {"\xed\xa0\x80", false},                  // a surrogate
    };
    for (const Case& c : cases) {
        Utf8Check whole, bytewise;
        whole.feed(c.text.data(), c.text.size());
        for (char b : c.text) bytewise.feed(&b, 1);
        EXPECT_EQ(whole.looks_utf8(), c.utf8) << c.text;
        EXPECT_EQ(bytewise.looks_utf8(), c.utf8) << c.text;
    }
    EXPECT_TRUE(starts_with_bom("\xef\xbb\xbfx", 4));
    EXPECT_FALSE(starts_with_bom("\xef\xbb", 2));
    char u[4];
    EXPECT_EQ(std::string(u, utf8_encode(0x20ac, u)), "€");
    EXPECT_EQ(std::string(u, utf8_encode(0x1f600, u)), "😀");
}
