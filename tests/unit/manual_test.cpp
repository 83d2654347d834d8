// The reference has a syntax line for every word of the language: each
// word of the statement table (and the words read inside statements)
// stands in one of its ```text blocks, so that a statement added to the
// table cannot be left out of the manual.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "core/statements.hpp"

using namespace rill;

namespace {

// The words of the ```text blocks of a Markdown page: runs of letters,
// digits, '_' and '@' (so "_@" is a word and "@NAME" gives "@NAME").
std::set<std::string> syntax_words(const std::string& path) {
    std::ifstream f(path);
    std::set<std::string> words;
    bool inside = false;
    for (std::string line; std::getline(f, line);) {
        if (line.rfind("```", 0) == 0) {
            inside = !inside && line == "```text";
            continue;
        }
        if (!inside) continue;
        std::string w;
        for (char c : line + " ") {
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '@') {
                w += c;
            } else if (!w.empty()) {
                words.insert(w);
                w.clear();
            }
        }
    }
    return words;
}

}  // namespace

TEST(Manual, TheReferenceGivesTheSyntaxOfEveryWordOfTheLanguage) {
    std::set<std::string> words = syntax_words(std::string(RILL_SOURCE_DIR) + "/docs/reference.md");
    ASSERT_FALSE(words.empty());
    for (std::string_view w : language_keywords()) EXPECT_EQ(words.count(std::string(w)), 1u) << w;
    // The statements the table recognises by their bytes: the end of a
    // subroutine and its head.
    EXPECT_EQ(words.count("_@"), 1u);
    EXPECT_EQ(words.count("@NAME"), 1u);
}
