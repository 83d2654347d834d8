/*
 * Turns the terse error code of a failed statement into a plain-English explanation, or an empty
 * string when there is nothing to add. The recorded error cause is tried first. Failing that, the
 * message text picks the explanation, and the line is cut into the statements it runs so that the
 * words can quote the one at fault. For a misspelt name or label, an edit-distance search over
 * keywords, subroutine heads and labels offers suggestions. The wording sits apart in the words
 * namespace, while the functions that inspect the interpreter decide which wording applies. Lines
 * are scanned as Shift-JIS, so the second byte of a character must never be read as syntax.
 */
#include "core/error_words.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/text.hpp"
#include "state/errors.hpp"
#include "state/interpreter.hpp"
#include "core/run_loop.hpp"
#include "state/statements.hpp"

namespace rill {

namespace {

// Each row holds the keyword, the fewest and most arguments, and the argument list shown to the
// user. A statement without a row gets no words when it has too few arguments, so the counts and
// the list must be kept in step with what the statement accepts.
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

// The most arguments a call passes (and parameters a head takes).
constexpr int MOST_CALL_ARGUMENTS = 61;

bool is_name_char(char c) {
    // The cast keeps bytes from 0x80 up from reaching isalnum as negative values, which is
    // undefined behaviour.
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x80 || std::isalnum(u) || c == '_' || c == '.' || c == '@' || c == '#' || c == '$' || c == '?';
}

// Tells a word that could be a misspelt name from an expression or stray punctuation: "x+1" fails
// at the +. An empty word is not plain. A lead byte that ends the word has no partner to skip and
// is accepted by is_name_char as a high byte.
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

// The first word of a statement, as the call takes it (up to its first
// blank outside brackets).
std::string head_of(const std::string& statement) {
    // split_head works in the text it is given, so it gets a copy and the caller's statement stays
    // whole.
    std::string s = statement;
    split_head(s.data());
    // The string still has its old length after the split. Without this cut, == against a keyword
    // would also compare what lies behind the terminator.
    s.resize(std::strlen(s.c_str()));
    return s;
}

// The first word of a statement (up to its blank).
std::string first_word(const char* s) {
    // Unlike head_of this stops at the first blank even inside brackets, which is enough for the
    // fixed loop words it is used on.
    const char* e = std::strchr(s, ' ');
    return e == nullptr ? std::string(s) : std::string(s, static_cast<size_t>(e - s));
}

// "a", "a or b", "a, b or c".
std::string alternatives(const std::vector<std::string_view>& words) {
    std::string s;
    for (size_t i = 0; i < words.size(); i++) {
        // The separator depends on whether this word is the last: three words give ", " before the
        // second and " or " before the third, two words only " or ". An empty list gives an empty
        // string, which callers read as "no suggestion".
        if (i > 0) s += i + 1 == words.size() ? " or " : ", ";
        s += words[i];
    }
    return s;
}

}  // namespace

// Counts the insertions, deletions, substitutions and swaps of neighbouring bytes that turn a into
// b. Any result above limit comes back as limit + 1, so callers may only compare it with the limit
// and not use it as a true distance.
size_t edit_distance(std::string_view a, std::string_view b, size_t limit) {
    const size_t n = a.size(), m = b.size();
    // Each insertion or deletion changes the length by one, so the length difference is a lower
    // bound and saves filling the table. The larger size comes first because the unsigned
    // subtraction would otherwise wrap.
    if ((n > m ? n - m : m - n) > limit) return limit + 1;
    // Three rows of the table: the row before last (for swaps), the last,
    // and the one being filled.
    std::vector<size_t> before(m + 1), last(m + 1), row(m + 1);
    // Row 0: making the first j bytes of b out of nothing takes j insertions.
    for (size_t j = 0; j <= m; j++) last[j] = j;
    for (size_t i = 1; i <= n; i++) {
        row[0] = i;
        size_t least = row[0];
        for (size_t j = 1; j <= m; j++) {
            size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            size_t d = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + cost});
            // A swap continues from two rows up and two columns left. For "pritn" against "print",
            // the last cell finds n and t crossed, takes the 0 for "pri" against "pri" and gives
            // 1, where two substitutions would give 2. The i > 1 test also keeps before from being
            // read until it holds a real row.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d = std::min(d, before[j - 2] + 1);
            row[j] = d;
            least = std::min(least, d);
        }
        // Once a whole row exceeds the limit, later rows cannot come back under it. A swap skips
        // this row, but a cell of limit - 1 in the row above would already have put a value of at
        // most limit here.
        if (least > limit) return limit + 1;
        // The two swaps move the rows up without copying: before takes the old last, last takes
        // the new row, and row gets the oldest buffer to overwrite.
        before.swap(last);
        last.swap(row);
    }
    return std::min(last[m], limit + 1);
}

// Returns up to three candidates that share the smallest distance, in the order of the list. The
// views are those of the candidates, so the text behind them must outlive the result.
std::vector<std::string_view> closest_words(std::string_view word, const std::vector<std::string_view>& candidates) {
    std::vector<std::string_view> best;
    // With one or two bytes, a single edit reaches a large share of all short words, so a
    // suggestion would be noise.
    if (word.size() <= 2) return best;
    size_t limit = word.size() <= 5 ? 1 : 2;
    // Starting one above the limit makes the first acceptable candidate count as an improvement,
    // which sets the distance that later ones have to match.
    size_t found = limit + 1;
    for (std::string_view c : candidates) {
        // A word that exists exactly is not misspelt, so even near words already collected are
        // dropped.
        if (c == word) return {};
        size_t d = edit_distance(word, c, limit);
        if (d > limit || d > found) continue;
        // In a word of three bytes one other byte makes another word ("foo"
        // is no slip of "for"); a byte left out or two swapped may be one.
        if (word.size() == 3 && c.size() == 3 && !std::is_permutation(word.begin(), word.end(), c.begin()))
            continue;
        // A strictly closer word discards those gathered so far; an equally close one joins them
        // below.
        if (d < found) {
            best.clear();
            found = d;
        }
        // The same name can occur twice in the candidates, for example a subroutine head that is
        // also a keyword, and should be offered once.
        bool again = false;
        for (std::string_view b : best) again = again || b == c;
        if (!again && best.size() < 3) best.push_back(c);
    }
    return best;
}

const std::vector<std::string_view>& statement_words() {
    // Built on the first call and then shared. Its views point at the keywords of STATEMENT_ROWS.
    static const std::vector<std::string_view> words = [] {
        std::vector<std::string_view> w;
        for (const StatementRow& row : STATEMENT_ROWS)
            if (row.form == KeywordForm::WORD || row.form == KeywordForm::EXACT)
                w.emplace_back(row.keyword, row.length);
        w.emplace_back("eval");
        return w;
    }();
    return words;
}

// Looks for names near word and returns them ready for a sentence, or an empty string. With labels
// set, only label lines of the program are searched; otherwise the statement keywords and the
// subroutine heads are.
std::string closest_name(Interpreter& in, const std::string& word, bool labels) {
    // Labels are compared without their colons and shown with them.
    auto bare = [](std::string_view s) { return !s.empty() && s.back() == ':' ? s.substr(0, s.size() - 1) : s; };
    std::vector<std::string_view> names;
    if (!labels) names = statement_words();
    // Positions in the line table start at 1, as elsewhere in the interpreter's use of it.
    for (int32_t k = 1; k < in.lines.size(); k++) {
        std::string_view t = in.lines.text(k);
        // A head is a line beginning with @ that has no =, since with one it would be an
        // assignment. The name runs from after the @ to the first blank: "@show a,b" has its blank
        // at 5, so 4 bytes are taken, giving "show".
        if (!labels && t.size() > 1 && t[0] == '@' && t.find('=') == std::string_view::npos)
            names.push_back(t.substr(1, t.find(' ') == std::string_view::npos ? t.npos : t.find(' ') - 1));
        if (labels && t.size() > 1 && t.back() == ':' && t.find(' ') == std::string_view::npos)
            names.push_back(bare(t));
    }
    std::vector<std::string_view> near = closest_words(labels ? bare(word) : std::string_view(word), names);
    // The label views point into the line table: give them their colons back.
    if (labels)
        for (std::string_view& n : near) n = std::string_view(n.data(), n.size() + 1);
    return alternatives(near);
}

const ArgumentShape* argument_shape(const char* keyword) {
    // The list is short, so a linear search will do. The pointer returned is to static data, and
    // nullptr means no shape is known.
    for (const ArgumentShape& a : SHAPES)
        if (std::strcmp(a.keyword, keyword) == 0) return &a;
    return nullptr;
}

namespace words {

std::string unknown_statement(const std::string& name, const std::string& suggestion) {
    // The # test comes first because such a line is most likely a comment in another language's
    // style, where neither a missing subroutine nor a similar name would help.
    if (!name.empty() && name[0] == '#') return "# begins no comment here: comments begin with '";
    if (suggestion.empty())
        return "no subroutine \"" + name + "\": no line @" + name + " defines one, and no statement has that name";
    return "unknown statement or subroutine \"" + name + "\"; did you mean " + suggestion + "?";
}
std::string bare_name_at_prompt(const std::string& name, const std::string& suggestion) {
    std::string s = "\"" + name + "\" is no statement (a line beginning with a letter runs as one); type =" + name +
                    " to see its value";
    if (!suggestion.empty()) s += ", or did you mean " + suggestion + "?";
    return s;
}
std::string keyword_without_arguments(const std::string& keyword) { return keyword + " without its arguments"; }
std::string keyword_takes_nothing(const std::string& keyword) { return keyword + " takes nothing after it"; }
std::string not_a_statement() { return "not a statement, an assignment, a label or a call"; }
std::string eval_of_eval() {
    return "the statement an eval makes is run as it is: a value that is another eval is no statement";
}
std::string too_many_call_arguments(int most) {
    std::string n = std::to_string(most);
    return "a call passes at most " + n + " arguments, and a subroutine takes at most " + n + " parameters";
}
std::string no_head_position(const std::string& head) {
    return head + " holds no subroutine's line: a value stored under that name replaced the position of its head";
}
std::string if_without_then() { return "if without then"; }
std::string if_without_endif() { return "if without endif"; }
std::string else_without_endif() { return "else without endif"; }
std::string for_without_to() { return "for without to"; }
std::string next_without_for(const std::string& variable) {
    return "next " + variable + " without a for of " + variable + " before it";
}
std::string for_of_next_without_to(const std::string& variable) {
    return "the for line of next " + variable + " has no to";
}
std::string no_label(const std::string& target, const std::string& suggestion, bool exact) {
    std::string s = "no label " + target + " to go to";
    if (suggestion.empty()) return s;
    // With exact set, the suggestion is the target with its colon added, so it is stated as a
    // fact; otherwise it is only a guess at what was meant.
    return s + (exact ? " (the label is " + suggestion + ")" : "; did you mean " + suggestion + "?");
}
std::string target_holds_string(const std::string& target) {
    return target + " holds a string, not the position of a label";
}
std::string target_no_line(const std::string& target) { return target + " holds no position of a line to go to"; }
std::string subroutine_without_end(const std::string& head) { return "subroutine " + head + " without _@"; }
std::string return_without_end() { return "return without _@ after it"; }
std::string single_equal_in_condition(const std::string& note) {
    return "a single = in a condition is no comparison" + note + "; write ==";
}
std::string single_equal_in_assignment(const std::string& variable) {
    return "a second = in the assignment to " + variable + " is no operator (an assignment has one =); write == "
           "to compare";
}
std::string single_equal_in_argument(const std::string& keyword) {
    return "a single = in what " + keyword + " is given is no operator; write == to compare";
}
std::string single_equal() {
    return "a single = inside an expression is no comparison: compare with ==, and assign on a line of its own";
}
std::string open_bracket() { return "[ without ]"; }
std::string nested_index() { return "an index inside an index: a key is one expression without [ ]"; }
std::string string_cut_short() { return "a string ends in \\ or in half a two-byte character"; }
std::string hex_escape_cut_short() { return "\\x without its two hexadecimal digits and a character after them"; }
std::string too_many_tokens() { return "an expression of more than 4096 tokens"; }
std::string command_not_run() { return "the shell command could not be started, found or run"; }
std::string unterminated_string() { return "unterminated string"; }
std::string arguments(const ArgumentShape& a, int given) {
    // "or" suits a range of two neighbouring counts, such as 1 or 2 for location. A row with a
    // wider range would need other wording.
    std::string takes = a.least == a.most ? std::to_string(a.least)
                                          : std::to_string(a.least) + " or " + std::to_string(a.most);
    return std::string(a.keyword) + " takes " + takes + " arguments (" + a.keyword + " " + a.shape + "), " +
           std::to_string(given) + " given";
}

// Recognises habits from other languages and returns advice for them, or an empty string when
// nothing matches. operator_form is true only for the two forms that change a variable in place
// (x++ or x--, and x -= 2), and is reset at the start for every other outcome.
std::string foreign_statement(const char* s, bool& operator_form) {
    operator_form = false;
    size_t n = std::strlen(s);
    size_t name = 0;
    while (is_name_char(s[name]) || s[name] == '[' || s[name] == ']') name++;
    size_t at = name;
    while (s[at] == ' ') at++;
    // x++ and x--.
    if (name > 0 && n >= 3 && at == n - 2 && (std::strcmp(s + n - 2, "++") == 0 || std::strcmp(s + n - 2, "--") == 0)) {
        // The last byte is the operator to reuse: "i++" has name 1 and length 3, so the two signs
        // start right after the name and the advice reads i=i+1.
        std::string v(s, name);
        operator_form = true;
        return std::string(s) + " is no statement here; write " + v + "=" + v + s[n - 1] + "1";
    }
    // x -= 2: with a blank before it the line is no assignment at all.
    if (name > 0 && at > name && s[at] != 0 && std::strchr("+-*/%^", s[at]) != nullptr && s[at + 1] == '=' &&
        s[at + 2] != '=') {
        // The test for a non-zero byte before strchr matters, as strchr also finds the terminator.
        // The right-hand side starts behind the two operator bytes, and its leading blanks are
        // dropped.
        std::string v(s, name), rest = s + at + 2;
        while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        operator_form = true;
        // A right-hand side with an operator of its own is put in brackets so that it stays one
        // operand: "x *= a+b" becomes x=x*(a+b), while "x -= 2" becomes x=x-2.
        return std::string(1, s[at]) + "= is no operator here and the line is no statement; write " + v + "=" + v +
               s[at] + (rest.find_first_of("+-*/%^<>=&|") != std::string::npos ? "(" + rest + ")" : rest);
    }
    auto word = [&](const char* w) {
        size_t k = std::strlen(w);
        // The word must end at a blank or at the end of the line, so a subroutine called "wendy"
        // is not taken for wend.
        return std::strncmp(s, w, k) == 0 && (s[k] == 0 || s[k] == ' ');
    };
    if (word("elseif") || word("elsif") || word("elif"))
        return "no elseif here: write else, then the if on the next line (with an endif of its own)";
    // Needs its own test because the lambda matches a single leading word, and here that would be
    // just "else".
    if (std::strncmp(s, "else if ", 8) == 0)
        return "else if on one line is no statement here: write else, then the if on the next line (with an endif "
               "of its own)";
    if (word("wend") || word("loop") || word("endwhile"))
        return first_word(s) + " closes no loop here: loops are for ... next VARIABLE, or a label and goto";
    if (word("while") || word("do"))
        return "no " + first_word(s) + " loop here: loops are for ... next VARIABLE, or a label, an if and goto";
    if (word("rem")) return "rem is no comment here: comments begin with '";
    // The blank is part of the test: "end" alone is the valid way to end the program and must not
    // be caught.
    if (std::strncmp(s, "end ", 4) == 0)
        return std::string(s) +
               " is no statement here: blocks end with endif, subroutines with _@, the program with end alone";
    return "";
}

}  // namespace words

namespace {

// The statements of a line as the run loop runs them: the whole line, or
// for a one-line if its condition ("if COND") and its two parts.
std::vector<std::string> statements_of(const char* line) {
    std::string whole = line;
    // Anything but an if is one statement. An if that does not split, as when it opens a block, is
    // also returned whole.
    if (std::strncmp(line, "if ", 3) != 0) return {whole};
    std::string cut = whole;
    const char* then_part;
    const char* else_part;
    if (!split_one_line_if(cut.data(), then_part, else_part)) return {whole};
    // The condition is what remains at the front of cut after the split. All three texts are
    // copied into strings here, before cut goes away, and both parts must be non-null.
    return {std::string(cut.c_str()), then_part, else_part};
}

// The first statement of the line that begins with prefix, or "".
std::string statement_beginning(const std::vector<std::string>& pieces, const std::string& prefix) {
    // Callers pass the keyword with its blank, so "goto " does not match a longer word that merely
    // begins the same way.
    for (const std::string& p : pieces)
        if (p.compare(0, prefix.size(), prefix) == 0) return p;
    return std::string();
}

// True when text holds an = that is no part of ==, <= or >=, outside
// quotes and indexes: the = an expression refuses.
bool has_single_equal(const std::string& text) {
    for (size_t q = 0; q < text.size(); q++) {
        char c = text[q];
        if (c == '"') {
            // Inside quotes, a backslash or lead byte takes the next byte with it. Otherwise an
            // escaped quote, or a trail byte equal to a backslash, would shift where the string
            // ends. A string left open uses up the rest of the text.
            for (q++; q < text.size() && text[q] != '"'; q++)
                if ((text[q] == '\\' || is_lead_byte(text[q])) && q + 1 < text.size()) q++;
            continue;
        }
        if (c == '[') {
            while (q < text.size() && text[q] != ']') q++;
            continue;
        }
        // A trail byte can have the value of [, which would otherwise open an index and hide a
        // real = behind it.
        if (is_lead_byte(c)) {
            q++;
            continue;
        }
        if (c != '=') continue;
        // Both bytes of == are passed together, so "a==b" gives false. In "a===b" the third =
        // stands alone and gives true.
        if (q + 1 < text.size() && text[q + 1] == '=') {
            q++;
            continue;
        }
        if (q > 0 && (text[q - 1] == '<' || text[q - 1] == '>')) continue;
        return true;
    }
    return false;
}

// The row of a keyword that is a word of its own (with its blank, or
// alone), or nullptr.
const StatementRow* keyword_row(const std::string& word) {
    for (const StatementRow& row : STATEMENT_ROWS)
        if ((row.form == KeywordForm::WORD || row.form == KeywordForm::EXACT) && word == row.keyword) return &row;
    return nullptr;
}

// The words for ERR  "func": the call's first word names no subroutine.
std::string no_subroutine_words(Interpreter& in, const std::vector<std::string>& pieces, const char* statement) {
    // The head is the name the call looked for. Comparing it with the head of each piece finds the
    // full statement, so that a keyword standing alone can be told from one followed by something.
    std::string head = head_of(statement);
    // The statement that ran: the line's, or the text an eval made.
    std::string ran = head;
    for (const std::string& p : pieces)
        if (head_of(p) == head) {
            ran = p;
            break;
        }
    if (head.empty()) return words::not_a_statement();
    bool operator_form;
    // Foreign forms are tested before keywords, because their first word may be a real keyword
    // here: "end if" deserves the advice about endif rather than a remark about end.
    std::string foreign = words::foreign_statement(ran.c_str(), operator_form);
    if (!foreign.empty()) return foreign;
    if (const StatementRow* row = keyword_row(head))
        return row->form == KeywordForm::WORD ? words::keyword_without_arguments(row->keyword)
                                              : words::keyword_takes_nothing(row->keyword);
    // If the text that ran is just "eval", its argument is missing. If there is more, the text
    // came from an eval whose value was itself an eval.
    if (head == "eval") return ran == head ? words::keyword_without_arguments(head) : words::eval_of_eval();
    if (!is_plain_word(head)) return words::not_a_statement();
    // No search is made for a # word, since unknown_statement answers that case without a
    // suggestion.
    std::string near = head[0] == '#' ? std::string() : closest_name(in, head, false);
    // At the calculator a name alone is most likely a value asked for.
    if (in.at_prompt && ran == head && head[0] != '#') return words::bare_name_at_prompt(head, near);
    return words::unknown_statement(head, near);
}

// The words for ERR " = ": where the lone = stands (a condition, an
// assignment, what a statement is given) as the line shows it, for the
// working copy may show another statement (a one-line if's then-part).
std::string single_equal_words(Interpreter& in, const std::vector<std::string>& pieces) {
    // Conditions are searched before the other pieces, in a pass of their own.
    for (const std::string& p : pieces) {
        if (p.compare(0, 3, "if ") != 0) continue;
        std::string condition = p.substr(3);
        // A block if is still whole and carries its " then": "if a=1 then" is cut to "a=1" before
        // the search. The search ignores quoted text, so a string containing " then" does not end
        // the condition early.
        if (char* then = find_unquoted(condition.data(), " then")) condition.resize(static_cast<size_t>(then - condition.data()));
        if (has_single_equal(condition)) return words::single_equal_in_condition();
    }
    for (const std::string& p : pieces) {
        if (p.compare(0, 3, "if ") == 0) continue;
        if (is_assignment(p.c_str())) {
            // The first = is the assignment's own, so only what follows it is searched: in "a=b=1"
            // the name is "a" and the remaining "b=1" holds the offending one.
            size_t eq = p.find('=');
            std::string name = p.substr(0, eq);
            while (!name.empty() && name.back() == ' ') name.pop_back();
            if (has_single_equal(p.substr(eq + 1))) return words::single_equal_in_assignment(name);
            continue;
        }
        std::string head = head_of(p);
        // The size test must come first: it guarantees at least one byte after the head, so the
        // substr start cannot lie beyond the end and throw.
        if (p.size() <= head.size() || !has_single_equal(p.substr(head.size() + 1))) continue;
        // A for without " to " is no for: the line is tried as a call.
        if (head == "for" && p.find(" to ") == std::string::npos) return words::for_without_to();
        // A line no statement takes is tried as a call, whose arguments are
        // evaluated first: the name is the mistake.
        if (keyword_row(head) == nullptr && in.vars.find(("@" + head).c_str()) == nullptr)
            return no_subroutine_words(in, pieces, head.c_str());
        return words::single_equal_in_argument(head);
    }
    // Reached when no piece shows a lone = to has_single_equal, for instance when it stands inside
    // an index, which that scan skips.
    return words::single_equal();
}

// The words for ERR "goto": the target as the line writes it.
std::string goto_words(Interpreter& in, const std::vector<std::string>& pieces) {
    std::string target = statement_beginning(pieces, "goto ");
    if (target.empty()) return std::string();
    target.erase(0, 5);
    // An indexed target is not looked up under its written name, so no words are given rather than
    // misleading ones.
    if (target.find('[') != std::string::npos) return std::string();
    const VariableEntry* e = in.vars.find(target.c_str());
    // A variable with exactly the target's name exists, so the label is not simply missing: what
    // the variable holds is the problem, and its kind selects the wording.
    if (e != nullptr) return e->kind == KIND_NUMBER ? words::target_no_line(target) : words::target_holds_string(target);
    std::string colon = target + ":";
    // Labels are stored with their colon. Finding the name plus ":" means that only the colon was
    // left out, which needs no similarity search.
    if (in.vars.find(colon.c_str()) != nullptr) return words::no_label(target, colon, true);
    return words::no_label(target, closest_name(in, target, true), false);
}

// The number of arguments of a statement after its keyword: its fields
// split at commas outside quotes.
int arguments_given(const std::string& statement, size_t keyword_length) {
    // Nothing, or only the blank, follows the keyword. Past this point there is at least one
    // field, hence the count starting at 1: "mid a,1" has one comma and gives 2.
    if (statement.size() <= keyword_length + 1) return 0;
    int n = 1;
    for (size_t q = keyword_length + 1; q < statement.size(); q++) {
        char c = statement[q];
        if (c == '"') {
            for (q++; q < statement.size() && statement[q] != '"'; q++)
                if ((statement[q] == '\\' || is_lead_byte(statement[q])) && q + 1 < statement.size()) q++;
        } else if (is_lead_byte(c)) {
            // The trail byte must be skipped because it can look like a lead byte itself, which
            // would swallow a comma right after the character.
            q++;
        } else if (c == ',') {
            n++;
        }
    }
    return n;
}

}  // namespace

std::string error_words(Interpreter& in, const char* message, const char* statement) {
    // A recorded cause is more precise than the message, so it decides first. Causes without a
    // case here, TOO_FEW_ARGUMENTS among them, go on to the message tests below.
    switch (static_cast<ErrorCause>(in.error_cause)) {
        case ErrorCause::STRING_CUT_SHORT: return words::string_cut_short();
        case ErrorCause::HEX_ESCAPE: return words::hex_escape_cut_short();
        case ErrorCause::OPEN_INDEX: return words::open_bracket();
        case ErrorCause::NESTED_INDEX: return words::nested_index();
        case ErrorCause::TOO_MANY_TOKENS: return words::too_many_tokens();
        case ErrorCause::COMMAND_NOT_RUN: return words::command_not_run();
        case ErrorCause::TOO_MANY_ARGUMENTS: return words::too_many_call_arguments(MOST_CALL_ARGUMENTS);
        case ErrorCause::UNTERMINATED_STRING: return words::unterminated_string();
        default: break;
    }
    // With no valid current line an empty text is used, so the code below still gets a string and
    // finds one empty piece.
    const char* line = in.current_position > 0 && in.lines.valid(in.current_position)
                           ? in.lines.text(in.current_position)
                           : "";
    // An eval line ran the statement its value makes.
    std::string made;
    if (std::strncmp(line, "eval ", 5) == 0) {
        const char* value = in.vars.get_text("eval");
        // The value of the variable eval is text that may begin with the mark of a string, which
        // is not part of the statement.
        made = value[0] == STRING_MARK ? value + 1 : value;
        while (!made.empty() && (made.back() == ' ' || made.back() == '\n' || made.back() == '\r')) made.pop_back();
        // line now points into made, which is why made is declared outside this block and must not
        // change until statements_of has copied the text.
        line = made.c_str();
    }
    std::vector<std::string> pieces = statements_of(line);
    std::string_view m = message;
    // The messages are compared whole, so their spacing counts: the func codes have two blanks
    // after ERR, the others one. Changing a message where it is raised loses its explanation here.
    if (m == "ERR  \"func\"") return no_subroutine_words(in, pieces, statement);
    if (m == "ERR  \"func not adder\"") return words::no_head_position(head_of(statement));
    if (m == "ERR \"goto\"") return goto_words(in, pieces);
    if (m == "ERR \"then\"") return words::if_without_then();
    if (m == "ERR \"else endif\"") return words::if_without_endif();
    if (m == "ERR \"endif\"") return words::else_without_endif();
    if (m == "ERR \"for\"") return words::for_without_to();
    if (m == "ERR \"next\"" || m == "ERR \"next 2\"") {
        std::string next = statement_beginning(pieces, "next ");
        if (next.empty()) return std::string();
        next.erase(0, 5);
        // The two codes differ in what was found: the first means no for of this variable came
        // before, the second that its for line was found but has no to.
        return m == "ERR \"next\"" ? words::next_without_for(next) : words::for_of_next_without_to(next);
    }
    if (m == "ERR \"@...._@\"") {
        // The code covers both a head and a return that lack their _@. A piece beginning with @
        // shows that it was the head.
        for (const std::string& p : pieces)
            if (!p.empty() && p[0] == '@') return words::subroutine_without_end(head_of(p));
        return words::return_without_end();
    }
    if (m == "ERR \" = \"") return single_equal_words(in, pieces);
    if (m == "ERR There is no ].") return words::open_bracket();
    if (static_cast<ErrorCause>(in.error_cause) == ErrorCause::TOO_FEW_ARGUMENTS && m.size() > 6) {
        // Takes the keyword out of the quotes: five bytes precede it and one follows, so ERR "mid"
        // with 9 bytes yields the 3 bytes from offset 5. The size test above keeps the length from
        // wrapping or being zero.
        std::string keyword(m.substr(5, m.size() - 6));
        const ArgumentShape* shape = argument_shape(keyword.c_str());
        std::string ran = statement_beginning(pieces, keyword + " ");
        // Both the shape and the statement in the line are needed to state the counts; without
        // either, the function falls through to the empty result.
        if (shape != nullptr && !ran.empty()) return words::arguments(*shape, arguments_given(ran, keyword.size()));
    }
    // An empty result tells report_error_at_place to print the message without an explanation.
    return std::string();
}

}  // namespace rill

