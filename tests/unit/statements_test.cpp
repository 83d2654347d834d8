// The statement table: codes, rows and keywords made from the one list.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "state/handlers.hpp"
#include "state/statements.hpp"

using namespace rill;

// Going from row to code and back proves the lookup for each stored code. Two rows sharing a code
// would leave one of them unreachable, so the set catches repeats first.
TEST(Statements, EveryStoredCodeFindsItsRow) {
    std::set<unsigned> codes;
    for (const StatementRow& row : STATEMENT_ROWS) {
        // Rows without a stored code can't be looked up: CODE_NONE gives null below.
        if (row.code == CODE_NONE) continue;
        EXPECT_TRUE(codes.insert(row.code).second) << "code " << unsigned(row.code) << " twice";
        // Compares addresses: the lookup must return the table's own row, not an equal copy.
        EXPECT_EQ(row_of_code(row.code), &row);
    }
    EXPECT_EQ(row_of_code(CODE_NONE), nullptr);
    EXPECT_EQ(row_of_code(CODE_NOTHING), nullptr);
    EXPECT_EQ(row_of_code(1000), nullptr);
}

TEST(Statements, KeywordsAreRecognisedByTheirForm) {
    const StatementRow& print = *row_of_code(CODE_PRINT);
    EXPECT_STREQ(print.keyword, "print");
    EXPECT_EQ(print.length, 5);
    EXPECT_TRUE(keyword_at(print, "print x"));
    EXPECT_FALSE(keyword_at(print, "printx"));
    // Ending right after the word is no match either: this form needs the space that "print x"
    // has.
    EXPECT_FALSE(keyword_at(print, "print"));
    const StatementRow& other = *row_of_code(CODE_ELSE);
    EXPECT_TRUE(keyword_at(other, "else"));
    // The opposite form: "else" matches only when nothing follows it.
    EXPECT_FALSE(keyword_at(other, "else x"));
    const StatementRow& end_sub = *row_of_code(CODE_END_SUB);
    EXPECT_TRUE(keyword_at(end_sub, "_@"));
    // The third form matches both alone and with text after it.
    EXPECT_TRUE(keyword_at(end_sub, "_@ x"));
}

TEST(Statements, LanguageKeywordsAreWordsEachOnce) {
    std::set<std::string> words;
    for (std::string_view w : language_keywords()) {
        EXPECT_FALSE(w.empty());
        for (char c : w) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << w;
        EXPECT_TRUE(words.insert(std::string(w)).second) << w << " twice";
    }
    for (const char* w : {"for", "next", "print", "else", "end", "load", "atan", "then", "eval", "import"})
        EXPECT_EQ(words.count(w), 1u) << w;
    // "_@" is a row's keyword, as matched above, yet must not be listed as a word of the language.
    EXPECT_EQ(words.count("_@"), 0u);
}
