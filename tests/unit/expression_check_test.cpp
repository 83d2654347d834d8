// The checker's two readings of an expression (src/tools/expression_check):
// where the language's grouping and the usual one differ in value, for the
// kinds the operands can hold, and how each reading is written back; and
// the position map's columns (src/tools/position_map).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/expression_check.hpp"
#include "core/position_map.hpp"

using namespace rill;

namespace {

struct Case {
    const char* text;
    ValueKinds names;      // what every name can hold
    bool differ;
    const char* language;  // the language's reading, for a usual reader
    const char* usual;     // the usual reading, for the language
};

const Case CASES[] = {
    {"8-3-2", ValueKinds::NUMBER, true, "8-(3-2)", "(8-3)-2"},
    {"12/2/3", ValueKinds::NUMBER, true, "12/(2/3)", "(12/2)/3"},
    {"1-2+3*4-5", ValueKinds::NUMBER, true, "1-(2+3*4)-5", "(1-2)+3*4-5"},
    {"i%3==0&&i%5==0", ValueKinds::NUMBER, true, "(i%3==0&&i%5)==0", "i%3==0&&(i%5==0)"},
    {"a<b&&c+1<9", ValueKinds::NUMBER, true, "(a<b&&c+1)<9", "a<b&&(c+1<9)"},
    {"a==b*c+d", ValueKinds::NUMBER, true, "(a==b*c)+d", "a==(b*c+d)"},
    {"1+2+\"x\"", ValueKinds::NUMBER, true, "1+(2+\"x\")", "(1+2)+\"x\""},
    {"t+c+n", ValueKinds::EITHER, true, "t+(c+n)", "(t+c)+n"},
    // The same value both ways: no trap.
    {"t+c+n", ValueKinds::NUMBER, false, "", ""},
    {"a*b*c", ValueKinds::NUMBER, false, "", ""},
    {"a+b-c", ValueKinds::NUMBER, false, "", ""},
    {"a<b&&c<d", ValueKinds::EITHER, false, "", ""},
    {"a+1<b", ValueKinds::EITHER, false, "", ""},
    {"2^3^2", ValueKinds::NUMBER, false, "", ""},
    {"6/3*2", ValueKinds::NUMBER, false, "", ""},
    {"(8-3)-2", ValueKinds::NUMBER, false, "", ""},
    {"\"x=\"+x+\" y=\"+y", ValueKinds::EITHER, false, "", ""},
    // What neither reading can read is left alone.
    {"1+2)*3", ValueKinds::NUMBER, false, "", ""},
};

TEST(ExpressionCheck, ReadingsCompared) {
    for (const Case& c : CASES) {
        std::vector<ExprToken> tokens = expression_tokens(c.text, 0, std::strlen(c.text));
        ValueKinds names = c.names;
        auto kinds = [names](const ExprToken& t) {
            char first = t.text[0];
            if ((first >= '0' && first <= '9') || first == '-' || first == '+') return ValueKinds::NUMBER;
            if (first == '"') return ValueKinds::STRING;
            return names;
        };
        Readings r;
        bool differ = readings_differ(tokens, kinds, r);
        EXPECT_EQ(differ, c.differ) << c.text;
        if (!differ || !c.differ) continue;
        EXPECT_EQ(r.language, c.language) << c.text;
        EXPECT_EQ(r.usual, c.usual) << c.text;
    }
}

TEST(ExpressionCheck, TokensKeepTheirPlaceInTheStatement) {
    // Spaces outside quotes go, as the run removes them; a sign where an
    // operand is expected belongs to it; 1e-3 is 1e, -, 3.
    const char* s = "print 2 * -3 + \"a b\" - 1e-3";
    std::vector<ExprToken> t = expression_tokens(s, 6, std::strlen(s));
    std::vector<std::string> texts;
    for (const ExprToken& x : t) texts.push_back(x.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"2", "*", "-3", "+", "\"a b\"", "-", "1e", "-", "3"}));
    EXPECT_EQ(t[2].from, 10u);
    EXPECT_EQ(t[4].from, 15u);
    EXPECT_EQ(t[4].to, 20u);
}

TEST(PositionMap, ColumnsCountCharactersOfTheFileLine) {
    PositionMap map;
    // "\tx=\x88\x9f+(1 ' note": a tab, a two-byte character, a comment. The
    // cleaned text is "x=\x88\x9f+(1" (the tab and the comment gone).
    const char* raw = "\tx=\x88\x9f+(1 ' note\n";
    const uint32_t origin[] = {1, 2, 3, 4, 5, 6, 7};
    map.piece(1, 4, raw, 7, origin, 9);
    map.statement(3);
    EXPECT_EQ(map.point(3, 0).column, 2);  // x, after the tab
    EXPECT_EQ(map.point(3, 2).column, 4);  // the two-byte character
    EXPECT_EQ(map.point(3, 3).column, 4);  // its trail byte
    EXPECT_EQ(map.point(3, 5).column, 6);  // (
    EXPECT_EQ(map.point(3, 7).column, 8);  // just after the statement
    EXPECT_EQ(map.point(3, 5).line, 4);
    ASSERT_NE(map.comment(1, 4), nullptr);
    EXPECT_EQ(*map.comment(1, 4), " note");
    EXPECT_FALSE(map.comment_only(1, 4));
    // A continued statement: the second piece's bytes keep their own line.
    map.piece(1, 5, "a+\\\n", 2, origin, 2);
    map.piece(1, 6, "  b\n", 1, origin + 1, 3);
    map.statement(4);
    EXPECT_EQ(map.point(4, 0).line, 5);
    EXPECT_EQ(map.point(4, 2).line, 6);
    EXPECT_EQ(map.point(4, 2).column, 3);
}

}  // namespace
