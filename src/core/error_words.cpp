#include "core/error_words.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "base/text.hpp"
#include "core/interpreter.hpp"
#include "core/statements.hpp"

namespace rill {

namespace {

constexpr ArgumentShape SHAPES[] = {
    {"mid", 3, 3, "text,start,length"},
    {"left", 2, 2, "text,length"},
    {"right", 2, 2, "text,length"},
    {"instr", 2, 2, "text,part"},
    {"vsc", 3, 3, "array,separator,count"},
    {"match", 2, 2, "pattern,text"},
    {"replace", 3, 3, "text,pattern,replacement"},
    {"fread", 2, 2, "file,array"},
    {"fwrite", 3, 3, "file,array,count"},
    {"format", 2, 2, "format,value"},
    {"chop", 2, 2, "text,widths"},
    {"location", 1, 2, "row,column"},
};

bool is_name_char(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x80 || std::isalnum(u) || c == '_' || c == '.' || c == '@' || c == '#' || c == '$' || c == '?';
}

// The edit distance of two words, adjacent letters swapped counting as one
// edit.
size_t distance(const std::string& a, const std::string& b) {
    size_t n = a.size(), m = b.size();
    std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1, 0));
    for (size_t i = 0; i <= n; i++) d[i][0] = i;
    for (size_t j = 0; j <= m; j++) d[0][j] = j;
    for (size_t i = 1; i <= n; i++)
        for (size_t j = 1; j <= m; j++) {
            size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

// The first word of a statement (up to its blank).
std::string first_word(const char* s) {
    const char* e = std::strchr(s, ' ');
    return e == nullptr ? std::string(s) : std::string(s, static_cast<size_t>(e - s));
}

bool is_plain_word(const std::string& w) {
    if (w.empty()) return false;
    for (size_t i = 0; i < w.size(); i++) {
        if (is_lead_byte(w[i]) && i + 1 < w.size()) {
            i++;  // a trail byte may be any byte from 0x40 on
            continue;
        }
        if (!is_name_char(w[i])) return false;
    }
    return true;
}

const StatementRow* keyword_row(const std::string& word) {
    for (const StatementRow& row : STATEMENT_ROWS)
        if ((row.form == KeywordForm::WORD || row.form == KeywordForm::EXACT) && word == row.keyword) return &row;
    return nullptr;
}

// The words for a line the call statement could not take.
std::string call_words(Interpreter& in, const char* statement) {
    bool operator_form = false;
    std::string foreign = words::foreign_statement(statement, operator_form);
    if (!foreign.empty()) return foreign;
    std::string word = first_word(statement);
    if (!word.empty() && word[0] == '#')
        return "# begins no comment here: comments begin with '";
    if (const StatementRow* row = keyword_row(word))
        return row->form == KeywordForm::WORD ? words::keyword_without_arguments(row->keyword)
                                              : words::keyword_takes_nothing(row->keyword);
    if (!is_plain_word(word)) return words::not_a_statement();
    std::string w = words::unknown_statement(word, closest_name(in, word, false));
    // At the calculator's prompt a name typed alone (the calculator keeps
    // the typed line in str) is most often a value wanted.
    if (in.at_prompt) {
        const char* typed = in.vars.get_text("str");
        if (*typed == '"') typed++;
        if (word == typed) w += "; to see a value, type =" + word;
    }
    return w;
}

}  // namespace

const ArgumentShape* argument_shape(const char* keyword) {
    for (const ArgumentShape& a : SHAPES)
        if (std::strcmp(a.keyword, keyword) == 0) return &a;
    return nullptr;
}

std::string closest_name(Interpreter& in, const std::string& word, bool labels) {
    std::vector<std::string> names;
    if (!labels)
        for (std::string_view k : language_keywords()) names.emplace_back(k);
    for (int32_t k = 1; k < in.lines.size(); k++) {
        const char* t = in.lines.text(k);
        std::string w = first_word(t);
        if (!labels && t[0] == '@' && std::strchr(t, '=') == nullptr && w.size() > 1) names.push_back(w.substr(1));
        if (labels && w == t && w.size() > 1 && w.back() == ':') names.push_back(w);
    }
    std::string best;
    size_t best_distance = 0;
    for (const std::string& n : names) {
        if (n == word) continue;
        size_t d = distance(word, n);
        // A slip: at most two edits, and fewer than half the word.
        if (d > 2 || 2 * d >= std::max(word.size(), n.size())) continue;
        if (best.empty() || d < best_distance) {
            best = n;
            best_distance = d;
        }
    }
    return best;
}

namespace words {

std::string unknown_statement(const std::string& name, const std::string& suggestion) {
    std::string s = "unknown statement or subroutine \"" + name + "\"";
    if (!suggestion.empty()) s += "; did you mean " + suggestion + "?";
    return s;
}
std::string keyword_without_arguments(const std::string& keyword) { return keyword + " without its arguments"; }
std::string keyword_takes_nothing(const std::string& keyword) { return keyword + " takes nothing after it"; }
std::string not_a_statement() { return "not a statement, an assignment, a label or a call"; }
std::string if_without_then() { return "if without then"; }
std::string if_without_endif() { return "if without endif"; }
std::string else_without_endif() { return "else without endif"; }
std::string for_without_to() { return "for without to"; }
std::string next_without_for(const std::string& variable) {
    return "next " + variable + " without a for of " + variable + " before it";
}
std::string no_label(const std::string& target, const std::string& suggestion, bool exact) {
    std::string s = "no label " + target + " to go to";
    if (suggestion.empty()) return s;
    return s + (exact ? " (the label is " + suggestion + ")" : "; did you mean " + suggestion + "?");
}
std::string subroutine_without_end(const std::string& head) { return "subroutine " + head + " without _@"; }
std::string return_without_end() { return "return without _@ after it"; }
std::string single_equal() {
    return "a single = inside an expression is no comparison: compare with ==, and assign on a line of its own";
}
std::string arguments(const ArgumentShape& a, int given) {
    std::string takes = a.least == a.most ? std::to_string(a.least)
                                          : std::to_string(a.least) + " or " + std::to_string(a.most);
    return std::string(a.keyword) + " takes " + takes + " arguments (" + a.keyword + " " + a.shape + "), " +
           std::to_string(given) + " given";
}

std::string foreign_statement(const char* s, bool& operator_form) {
    operator_form = false;
    size_t n = std::strlen(s);
    size_t name = 0;
    while (is_name_char(s[name]) || s[name] == '[' || s[name] == ']') name++;
    size_t at = name;
    while (s[at] == ' ') at++;
    // x++ and x--.
    if (name > 0 && n >= 3 && at == n - 2 && (std::strcmp(s + n - 2, "++") == 0 || std::strcmp(s + n - 2, "--") == 0)) {
        std::string v(s, name);
        operator_form = true;
        return std::string(s) + " is no statement here; write " + v + "=" + v + s[n - 1] + "1";
    }
    // x -= 2: with a blank before it the line is no assignment at all.
    if (name > 0 && at > name && s[at] != 0 && std::strchr("+-*/%^", s[at]) != nullptr && s[at + 1] == '=' &&
        s[at + 2] != '=') {
        std::string v(s, name), rest = s + at + 2;
        while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        operator_form = true;
        return std::string(1, s[at]) + "= is no operator here and the line is no statement; write " + v + "=" + v +
               s[at] + (rest.find_first_of("+-*/%^<>=&|") != std::string::npos ? "(" + rest + ")" : rest);
    }
    auto word = [&](const char* w) {
        size_t k = std::strlen(w);
        return std::strncmp(s, w, k) == 0 && (s[k] == 0 || s[k] == ' ');
    };
    if (word("elseif") || word("elsif") || word("elif"))
        return "no elseif here: write else, then the if on the next line (with an endif of its own)";
    if (std::strncmp(s, "else if ", 8) == 0)
        return "else if on one line is no statement here: write else, then the if on the next line (with an endif "
               "of its own)";
    if (word("wend") || word("loop") || word("endwhile"))
        return first_word(s) + " closes no loop here: loops are for ... next VARIABLE, or a label and goto";
    if (word("while") || word("do"))
        return "no " + first_word(s) + " loop here: loops are for ... next VARIABLE, or a label, an if and goto";
    if (word("rem")) return "rem is no comment here: comments begin with '";
    if (std::strncmp(s, "end ", 4) == 0)
        return std::string(s) +
               " is no statement here: blocks end with endif, subroutines with _@, the program with end alone";
    return "";
}

}  // namespace words

std::string error_words(Interpreter& in, const char* message, const char* statement) {
    std::string m = message;
    // The report shows the statement as far as the run read it; the line
    // as written says more when it begins with it.
    if (in.lines.valid(in.current_position) && in.current_position > 0) {
        const char* line = in.lines.text(in.current_position);
        if (*statement != 0 && std::strncmp(line, statement, std::strlen(statement)) == 0) statement = line;
    }
    if (m == "ERR  \"func\"") return call_words(in, statement);
    if (m == "ERR  \"func not adder\"")
        return "the subroutine's variable holds no line: something stored a value under its name";
    if (m == "ERR \" = \"") {
        // The condition of a one-line if is reported with the part it ran.
        if (in.lines.valid(in.current_position) && in.current_position > 0 &&
            std::strncmp(in.lines.text(in.current_position), "if ", 3) == 0)
            return "a single = in the if condition is no comparison: write ==";
        return words::single_equal();
    }
    if (m == "ERR \"goto\"") {
        if (std::strncmp(statement, "goto ", 5) == 0) {
            std::string target = statement + 5;
            std::string colon = target + ":";
            bool exists = false;
            for (int32_t k = 1; k < in.lines.size() && !exists; k++) exists = colon == in.lines.text(k);
            return words::no_label(target, exists ? colon : closest_name(in, target, true), exists);
        }
        return "goto to no label: a label ends with its colon, in the label line and the goto alike";
    }
    if (m == "ERR \"next\"") return "next without a for of its variable before it";
    if (m == "ERR \"next 2\"") return "the for line of this next has no to";
    if (m == "ERR \"for\"") return words::for_without_to();
    if (m == "ERR \"then\"") return words::if_without_then();
    if (m == "ERR \"endif\"" || m == "ERR \"else endif\"") return "no endif below closes this block";
    if (m == "ERR \"@...._@\"") return "no _@ below ends this subroutine";
    if (m == "ERR") {
        if (std::strncmp(statement, "shell", 5) == 0) return "the shell command could not be started";
        return "the expression cannot be read: a [ without its ], or a string that ends in \\ or in an unfinished \\x";
    }
    // A built-in given fewer arguments than it takes: ERR "mid".
    if (m.size() > 6 && m.compare(0, 5, "ERR \"") == 0 && m.back() == '"') {
        std::string keyword = m.substr(5, m.size() - 6);
        if (const ArgumentShape* a = argument_shape(keyword.c_str()))
            return std::string(a->keyword) + " takes " +
                   (a->least == a->most ? std::to_string(a->least)
                                        : std::to_string(a->least) + " or " + std::to_string(a->most)) +
                   " arguments (" + a->keyword + " " + a->shape + ")";
    }
    return "";
}

}  // namespace rill
