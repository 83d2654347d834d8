// The editor files of editors/: the TextMate grammar is valid JSON, and the
// words it and the Vim syntax file highlight as statements, commands and
// functions are exactly the words of the language, so that a statement
// added to the table cannot be forgotten there.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "state/statements.hpp"

using namespace rill;

namespace {

// A file that cannot be opened gives an empty string, not an error, so callers have to notice that
// themselves. Binary mode keeps the bytes as they are on disk.
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// A JSON value, as much of it as the checks need: objects keep their
// members by name, strings their decoded text.
struct Json {
    // NUL is also the kind of a value whose reading failed at once, so a caller must look at the
    // reader's ok before trusting a kind.
    enum Kind { NUL, BOOL, NUMBER, STRING, ARRAY, OBJECT } kind = NUL;
    std::string text;
    std::vector<Json> items;
    std::map<std::string, Json> members;
    // The pointer goes into this value's own map and holds only while the value lives. Null means
    // there is no such member, which is also the answer for a value that is not an object.
    const Json* member(const std::string& name) const {
        auto it = members.find(name);
        return it == members.end() ? nullptr : &it->second;
    }
};

// A strict reader of one JSON text (RFC 8259): any fault leaves ok false.
struct JsonReader {
    // Only a reference is kept: the text must outlive the reader, so the tests pass a named
    // string, not a temporary.
    const std::string& s;
    size_t p = 0;
    // Nothing sets this back to true, so reading may go on a little after a fault without hiding
    // it.
    bool ok = true;

    void fail() { ok = false; }
    void blanks() {
        while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\n' || s[p] == '\r')) p++;
    }
    // Skips blanks even when c is not there; only a match moves past a character that counts.
    bool take(char c) {
        blanks();
        if (p < s.size() && s[p] == c) {
            p++;
            return true;
        }
        return false;
    }
    // Moves p only on a full match, so several words can be tried in turn at one place. Near the
    // end of the text, compare sees a shorter rest and reports a difference.
    bool word(const char* w) {
        size_t n = std::char_traits<char>::length(w);
        if (s.compare(p, n, w) != 0) return false;
        p += n;
        return true;
    }
    // Expects p just past the opening quote and leaves it just past the closing one.
    std::string string_body() {
        std::string out;
        while (ok) {
            // The cast matters: where char is signed, UTF-8 bytes from 0x80 up would be negative
            // and be refused as control characters.
            if (p >= s.size() || static_cast<unsigned char>(s[p]) < 0x20) {
                fail();
                break;
            }
            char c = s[p++];
            if (c == '"') break;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (p >= s.size()) {
                fail();
                break;
            }
            char e = s[p++];
            switch (e) {
                case '"': case '\\': case '/': out += e; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u':
                    // Only ASCII escapes occur in the grammar.
                    if (p + 4 > s.size()) {
                        fail();
                    } else {
                        out += static_cast<char>(std::stoi(s.substr(p, 4), nullptr, 16) & 0x7F);
                        p += 4;
                    }
                    break;
                default: fail();
            }
        }
        return out;
    }
    // Reads one value at p, calling itself for array items and object members. On a fault it
    // returns what it has so far, with ok false.
    Json value() {
        Json v;
        blanks();
        if (p >= s.size()) {
            fail();
            return v;
        }
        char c = s[p];
        if (c == '{') {
            p++;
            v.kind = Json::OBJECT;
            if (take('}')) return v;
            do {
                if (!take('"')) {
                    fail();
                    return v;
                }
                std::string name = string_body();
                if (!take(':')) {
                    fail();
                    return v;
                }
                // A name given twice keeps the later value.
                v.members[name] = value();
            } while (ok && take(','));
            if (!take('}')) fail();
        } else if (c == '[') {
            p++;
            v.kind = Json::ARRAY;
            if (take(']')) return v;
            do v.items.push_back(value());
            while (ok && take(','));
            if (!take(']')) fail();
        } else if (c == '"') {
            p++;
            v.kind = Json::STRING;
            v.text = string_body();
        } else if (word("true") || word("false")) {
            v.kind = Json::BOOL;
        } else if (word("null")) {
            v.kind = Json::NUL;
        } else {
            size_t start = p;
            if (p < s.size() && s[p] == '-') p++;
            while (p < s.size() && std::string("0123456789.eE+-").find(s[p]) != std::string::npos) p++;
            // No character taken means that no value starts here: in {"a":} the scan meets the
            // closing brace and stops at once.
            if (p == start) fail();
            v.kind = Json::NUMBER;
        }
        return v;
    }
    Json document() {
        Json v = value();
        blanks();
        // A complete value is not enough: in "{} x" the object reads well, but p stops at the x.
        if (p != s.size()) fail();
        return v;
    }
};

// The words of a pattern written as "(?<![\w.])(?:w1|w2|...)(?![\w.])".
std::vector<std::string> alternatives(const std::string& regex) {
    std::vector<std::string> words;
    size_t open = regex.find("(?:");
    // The search starts at the group, since the lookbehind before it has a closing parenthesis of
    // its own. From "(?<![\w.])(?:if|for)(?![\w.])" come "if" and "for". The list ends at the
    // first closing parenthesis, so the words cannot hold nested groups.
    size_t close = regex.find(')', open);
    if (open == std::string::npos || close == std::string::npos) return words;
    std::string list = regex.substr(open + 3, close - open - 3);
    std::stringstream ss(list);
    for (std::string w; std::getline(ss, w, '|');) words.push_back(w);
    return words;
}

// A multiset, so that a word highlighted twice, or under two rules, makes the comparison fail just
// as a missing word does.
std::multiset<std::string> language_words() {
    std::multiset<std::string> words;
    for (std::string_view w : language_keywords()) words.insert(std::string(w));
    return words;
}

const std::string SOURCE = RILL_SOURCE_DIR;

}  // namespace

TEST(EditorGrammar, TextMateGrammarHighlightsEveryWordOfTheLanguage) {
    std::string text = read_file(SOURCE + "/editors/textmate/rill.tmLanguage.json");
    ASSERT_FALSE(text.empty());
    JsonReader reader{text};
    Json grammar = reader.document();
    ASSERT_TRUE(reader.ok) << "not valid JSON, near byte " << reader.p;
    ASSERT_EQ(grammar.kind, Json::OBJECT);
    ASSERT_NE(grammar.member("scopeName"), nullptr);
    EXPECT_EQ(grammar.member("scopeName")->text, "source.rill");
    const Json* repository = grammar.member("repository");
    ASSERT_NE(repository, nullptr);

    // Every rule the top level includes exists.
    const Json* patterns = grammar.member("patterns");
    ASSERT_NE(patterns, nullptr);
    for (const Json& p : patterns->items) {
        const Json* include = p.member("include");
        ASSERT_NE(include, nullptr);
        // An include names its rule with a leading mark, as in "#statements"; substr(1) drops it
        // to get the repository key.
        EXPECT_NE(repository->member(include->text.substr(1)), nullptr) << include->text;
    }

    std::multiset<std::string> highlighted;
    // The three rules are pooled before comparing, so a word listed under the wrong one of them is
    // not noticed here.
    for (const char* rule : {"statements", "commands", "functions"}) {
        const Json* r = repository->member(rule);
        ASSERT_NE(r, nullptr) << rule;
        ASSERT_NE(r->member("match"), nullptr) << rule;
        for (const std::string& w : alternatives(r->member("match")->text)) highlighted.insert(w);
    }
    EXPECT_EQ(highlighted, language_words());
}

TEST(EditorGrammar, VimSyntaxHasEveryWordOfTheLanguage) {
    std::istringstream lines(read_file(SOURCE + "/editors/vim/syntax/rill.vim"));
    std::multiset<std::string> highlighted;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        // Declared inside the loop so that a blank or short line leaves them empty and is skipped,
        // instead of keeping the words of the line before.
        std::string syn, keyword, group;
        words >> syn >> keyword >> group;
        if (syn != "syn" || keyword != "keyword") continue;
        EXPECT_TRUE(group == "rillStatement" || group == "rillCommand" || group == "rillFunction") << group;
        // Everything after the group name counts as a language word, so a Vim option such as
        // "contained" on such a line would be counted too.
        for (std::string w; words >> w;) highlighted.insert(w);
    }
    EXPECT_EQ(highlighted, language_words());
}

TEST(EditorGrammar, TheJsonReaderRefusesBrokenText) {
    // Each text breaks a different step: an object cut short, a missing value, a comma with no
    // member after it, a missing comma, an unclosed string, text after the value, and an unknown
    // escape.
    for (const char* broken : {"{", "{\"a\":}", "{\"a\":1,}", "[1 2]", "\"open", "{} x", "{\"a\":\"\\q\"}"}) {
        std::string text = broken;
        JsonReader reader{text};
        reader.document();
        EXPECT_FALSE(reader.ok) << broken;
    }
    std::string good = "{\"a\": [1, -2.5e3, true, null, \"x\\n\"]}";
    JsonReader reader{good};
    Json v = reader.document();
    EXPECT_TRUE(reader.ok);
    EXPECT_EQ(v.member("a")->items.size(), 5u);
    // The JSON text holds a backslash and an n, which string_body turns into one newline byte.
    EXPECT_EQ(v.member("a")->items[4].text, "x\n");
}
