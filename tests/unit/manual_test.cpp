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

#include "state/statements.hpp"
#include "tools/check_codes.hpp"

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

// Every code of the checker has its section in the list of checks, with
// its anchor (what the language server links to) and its severity as the
// checker gives it; no section names a code the checker does not have.
namespace {

TEST(Manual, EveryCheckCodeHasItsSection) {
    std::ifstream f(std::string(RILL_SOURCE_DIR) + "/docs/checks.md");
    std::stringstream page;
    page << f.rdbuf();
    std::string text = page.str();
    ASSERT_FALSE(text.empty());
    size_t sections = 0;
    for (size_t at = text.find("\n### R"); at != std::string::npos; at = text.find("\n### R", at + 1)) sections++;
    EXPECT_EQ(sections, sizeof CODES / sizeof CODES[0]);
    for (const CodeRow& c : CODES) {
        std::string code = c.name;
        std::string anchor = "<a id=\"" + code + "\"></a>";
        anchor[7] = 'r';  // the anchor is the code in lower case: <a id="r001">
        EXPECT_NE(text.find(anchor), std::string::npos) << code;
        size_t heading = text.find("\n### " + code + ": ");
        ASSERT_NE(heading, std::string::npos) << code;
        std::string line = text.substr(heading + 1, text.find('\n', heading + 1) - heading - 1);
        const char* severity = c.severity == Severity::ERROR ? "(error)" : "(warning)";
        EXPECT_NE(line.find(severity), std::string::npos) << line;
    }
}

}  // namespace
