// How a script file is read when no encoding is named: a table of real
// texts, each a script as an editor would save it, in UTF-8 or in
// Shift-JIS, with what the loader must make of it.
#include <gtest/gtest.h>

#include <string>

#include "core/loader.hpp"

using namespace rill;

namespace {

// The text given as the loader reads it: a piece a line.
ScriptJudge judged(const std::string& text) {
    ScriptJudge j;
    int line = 0;
    for (size_t at = 0; at < text.size();) {
        size_t nl = text.find('\n', at);
        size_t end = nl == std::string::npos ? text.size() : nl + 1;
        j.feed(text.data() + at, end - at, ++line);
        at = end;
    }
    j.end(line);
    return j;
}

struct Case {
    const char* what;
    std::string text;
    bool utf8;       // read as UTF-8
    bool warned;     // else: UTF-8 text that runs as its bytes
};

const Case CASES[] = {
    // Japanese written as UTF-8.
    {"one hiragana", "print \"あ\"\n", true, false},
    {"one kanji, whose bytes also read as Shift-JIS", "print \"日\"\n", true, false},
    {"one katakana", "s=\"ア\"\n", true, false},
    {"kanji and kana", "s=\"日本語のテキスト\"\nlen s\nprint s+len\n", true, false},
    {"full-width forms", "print \"ＡＢＣ１２３！\"\n", true, false},
    {"half-width katakana in UTF-8", "k=\"ｶﾀｶﾅ\"\n", true, false},
    {"mixed with ASCII", "print \"Hello, 世界\"+\" and more ASCII text\"\n", true, false},
    {"symbols with a Shift-JIS form", "print \"①※…→\"\n", true, false},
    {"a Greek letter beside kanji", "print \"角度α\"\n", true, false},
    {"an emoji in a comment", "print \"テスト\" ' 😀 done\n' 🎉\n", true, false},
    {"an emoji in a #! line", "#!/usr/bin/env rill 😀\nprint \"日本\"\n", true, false},
    {"a quote a backslash protects", "print \"\\\"あ\" ' 😀\n", true, false},
    {"表 ends in the byte 0x5C, which closes no string", "print \"表\" ' 😀\n", true, false},
    // Japanese written as Shift-JIS.
    {"kanji", "print \"\x93\xfa\x96\x7b\x8c\xea\"\n", false, false},
    {"hiragana", "print \"\x82\xa0\"\n", false, false},
    {"half-width katakana words", "print \"\xb1\xb2\xb3 \xc3\xde\xb0\xc0\"\n", false, false},
    // Half-width katakana that is UTF-8 too: the bytes stay.
    {"ﾃｽﾄｰ (C3 BD C4 B0)", "print \"\xc3\xbd\xc4\xb0\"\n", false, true},
    {"ﾎｱ (CE B1, a Greek alpha in UTF-8)", "print \"\xce\xb1\"\n", false, true},
    {"ﾐｬ (D0 AC, a Cyrillic letter in UTF-8)", "print \"\xd0\xac\"\n", false, true},
    {"ﾎｱ and ﾐｬ in two lines", "a=\"\xce\xb1\"\nb=\"\xd0\xac\"\n", false, true},
    // UTF-8 that does not become Shift-JIS: the bytes stay.
    {"accented Latin", "print \"café\"\n", false, true},
    {"an emoji in a string", "print \"日本😀\"\n", false, true},
    {"an emoji in a string holding a single quote", "print \"it's 😀 日本\"\n", false, true},
    {"the yen sign", "print \"5¥ 日本\"\n", false, true},
    // Nothing to convert.
    {"ASCII", "print 1\n", false, false},
    {"Japanese only in comments", "' 日本語のコメント\nprint 1 ' 説明\n", false, true},
    {"a character cut at the end", "print \"日本\n\xe8\xaa", false, false},
};

}  // namespace

TEST(ScriptJudge, TableOfRealTexts) {
    for (const Case& c : CASES) {
        ScriptJudge j = judged(c.text);
        EXPECT_EQ(j.reads_as_utf8(), c.utf8) << c.what;
        EXPECT_EQ(!j.reads_as_utf8() && j.utf8_text(), c.warned) << c.what;
    }
}

// A UTF-8 file that must convert says where it does not: the first place,
// by its read, that is not UTF-8 or has no Shift-JIS form outside comments.
TEST(ScriptJudge, RefusalNamesTheFirstPlace) {
    ScriptJudge j = judged("' 😀\nprint \"ok\"\nprint \"5€\"\nprint \"\xff\"\n");
    EXPECT_EQ(j.refusal().kind, Flaw::NO_FORM);
    EXPECT_EQ(j.refusal().code_point, 0x20acu);
    EXPECT_EQ(j.refusal_line(), 3);
    ScriptJudge cut = judged("print 1\nprint \"日\xe6");
    EXPECT_EQ(cut.refusal().kind, Flaw::INVALID);
    EXPECT_EQ(cut.refusal().byte, 0xe6);
    EXPECT_EQ(cut.refusal_line(), 2);
    EXPECT_FALSE(cut.utf8_text());
}

// A character cut by the end of a full piece is completed by the next
// piece, which the converter does too.
TEST(ScriptJudge, CharacterAcrossTwoPieces) {
    const std::string text = "s=\"日本\"\n";
    ScriptJudge j;
    j.feed(text.data(), 5, 1);  // s=" and the first byte of 日
    j.feed(text.data() + 5, text.size() - 5, 2);
    j.end(2);
    EXPECT_TRUE(j.reads_as_utf8());
    EXPECT_EQ(j.refusal().kind, Flaw::NONE);
}
