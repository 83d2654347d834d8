#include "tools/source_index.hpp"

#include <algorithm>
#include <cstring>

#include "state/statements.hpp"

namespace rill {

namespace {

// A byte that may stand in a name: letters, digits, the marks system names,
// labels and heads use, and every byte of a character beyond ASCII.
bool is_name_byte(unsigned char c) {
    if (c >= 0x80) return true;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c == '_' || c == '.' || c == '#' || c == '$' || c == '?' || c == '@';
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The end of a quoted section that starts at open (the byte after its
// closing quote, or the end of the text when it is never closed).
size_t skip_quoted(std::string_view s, size_t open) {
    for (size_t k = open + 1; k < s.size(); k++) {
        if (s[k] == '"') return k + 1;
        if (s[k] == '\\') k++;
    }
    return s.size();
}

// The offset of the comment mark of a line (a single quote outside
// quotes), or the line's length.
size_t comment_start(std::string_view s) {
    for (size_t k = 0; k < s.size();) {
        if (s[k] == '"') {
            k = skip_quoted(s, k);
        } else if (s[k] == '\'') {
            return k;
        } else {
            k++;
        }
    }
    return s.size();
}

// Finds word as a whole word outside quotes in s from offset from, with a
// blank (or the end) on both sides; npos when it is not there.
size_t find_word(std::string_view s, std::string_view word, size_t from) {
    for (size_t k = from; k < s.size();) {
        if (s[k] == '"') {
            k = skip_quoted(s, k);
            continue;
        }
        if (s.compare(k, word.size(), word) == 0 && (k == 0 || is_blank(s[k - 1])) &&
            (k + word.size() == s.size() || is_blank(s[k + word.size()])))
            return k;
        k++;
    }
    return std::string_view::npos;
}

// The offset of the '=' of an assignment (a name, a key in brackets, blanks,
// then '=' that is not '=='), or npos when s is no assignment.
size_t assignment_equals(std::string_view s) {
    size_t k = 0;
    while (k < s.size() && is_name_byte(static_cast<unsigned char>(s[k]))) k++;
    if (k == 0) return std::string_view::npos;
    if (k < s.size() && s[k] == '[') {
        int depth = 0;
        while (k < s.size()) {
            if (s[k] == '"') {
                k = skip_quoted(s, k);
                continue;
            }
            if (s[k] == '[') depth++;
            if (s[k] == ']' && --depth == 0) {
                k++;
                break;
            }
            k++;
        }
    }
    while (k < s.size() && is_blank(s[k])) k++;
    if (k < s.size() && s[k] == '=' && (k + 1 == s.size() || s[k + 1] != '=')) return k;
    return std::string_view::npos;
}

// How deep single-line ifs are read as statements (if a then if b then
// ...); deeper, the rest of the line is read as an expression. Each level
// looks through the rest of the line once, so a line of a million nested
// ifs costs this many passes over it rather than a million.
constexpr int MAX_STATEMENT_DEPTH = 32;

struct Scanner {
    SourceIndex& index;
    int line = 0;
    int depth = 0;             // the single-line ifs the statement being read stands in
    int open_blocks[3] = {};   // the blocks open of each kind: if, for, subroutine

    void add(NameKind kind, std::string_view name, size_t start, bool definition, bool result = false) {
        NameUse use;
        use.kind = kind;
        use.name = std::string(name);
        use.range = {line, static_cast<int>(start), static_cast<int>(start + name.size())};
        use.definition = definition;
        use.result = result;
        index.names.push_back(std::move(use));
    }

    // The names read in an expression s that stands at offset base of the
    // line: every run of name bytes that does not start with a digit, an
    // array's name before its key, the keys' own names.
    void expression(std::string_view s, size_t base) {
        for (size_t k = 0; k < s.size();) {
            unsigned char c = static_cast<unsigned char>(s[k]);
            if (c == '"') {
                size_t end = skip_quoted(s, k);
                quoted(s.substr(k, end - k));
                k = end;
                continue;
            }
            if (!is_name_byte(c)) {
                k++;
                continue;
            }
            size_t start = k;
            while (k < s.size() && is_name_byte(static_cast<unsigned char>(s[k]))) k++;
            std::string_view word = s.substr(start, k - start);
            if (c >= '0' && c <= '9') continue;  // a number (1e3 included)
            if (word[0] == '@' || word[0] == '#') continue;  // @this, #
            if (k < s.size() && s[k] == ':') {
                // a label's name read as a value (goto @this style targets)
                add(NameKind::LABEL, word, base + start, false);
                k++;
                continue;
            }
            add(NameKind::VARIABLE, word, base + start, false);
            if (k < s.size() && s[k] == '[') note_key(word, s.substr(k));
        }
    }

    // An array indexed by anything but one string literal can reach any
    // of its elements' names.
    void note_key(std::string_view array, std::string_view key) {
        size_t close = key.find(']');
        std::string_view inside = key.substr(1, close == std::string_view::npos ? key.size() - 1 : close - 1);
        bool literal = inside.size() >= 2 && inside.front() == '"' && inside.back() == '"';
        if (!literal) index.computed_arrays.insert(std::string(array));
    }

    // The name-like words of a string literal, which an eval line or a
    // computed name could turn into names.
    void quoted(std::string_view literal) {
        for (size_t k = 1; k < literal.size();) {
            if (!is_name_byte(static_cast<unsigned char>(literal[k]))) {
                k++;
                continue;
            }
            size_t start = k;
            while (k < literal.size() && is_name_byte(static_cast<unsigned char>(literal[k]))) k++;
            index.quoted_words.insert(std::string(literal.substr(start, k - start)));
        }
    }

    // The comma-separated expressions of a statement's arguments.
    void arguments(std::string_view s, size_t base) { expression(s, base); }

    // A stored name at offset base: the name before '=' or a key.
    void store(std::string_view target, size_t base) {
        size_t k = 0;
        while (k < target.size() && is_name_byte(static_cast<unsigned char>(target[k]))) k++;
        if (k == 0) return;
        std::string_view name = target.substr(0, k);
        if (name[0] >= '0' && name[0] <= '9') return;
        add(NameKind::VARIABLE, name, base, true);
        if (k < target.size() && target[k] == '[') {
            note_key(name, target.substr(k));
            expression(target.substr(k), base + k);
        }
    }

    // One statement s (no comment, no line end) that stands at offset base.
    void statement(std::string_view s, size_t base, std::vector<std::pair<char, int>>& blocks) {
        if (depth >= MAX_STATEMENT_DEPTH) {
            expression(s, base);
            return;
        }
        size_t lead = 0;
        while (lead < s.size() && is_blank(s[lead])) lead++;
        s.remove_prefix(lead);
        base += lead;
        while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
        if (s.empty()) return;
        if (s == "_@") {
            close_block(blocks, '@');
            return;
        }
        if (s[0] == '@') {
            size_t k = 1;
            while (k < s.size() && is_name_byte(static_cast<unsigned char>(s[k])) && s[k] != '@') k++;
            if (k > 1) add(NameKind::SUBROUTINE, s.substr(1, k - 1), base + 1, true);
            // the parameters: names separated by commas after the blank
            size_t p = k;
            while (p < s.size() && s[p] != ' ' && s[p] != '\t') p++;
            while (p < s.size()) {
                while (p < s.size() && (is_blank(s[p]) || s[p] == ',')) p++;
                size_t start = p;
                while (p < s.size() && is_name_byte(static_cast<unsigned char>(s[p]))) p++;
                if (p > start) add(NameKind::VARIABLE, s.substr(start, p - start), base + start, true);
                while (p < s.size() && s[p] != ',') p++;
            }
            open_block(blocks, '@');
            return;
        }
        size_t word_end = 0;
        while (word_end < s.size() && !is_blank(s[word_end]) && s[word_end] != '=') word_end++;
        std::string_view word = s.substr(0, word_end);
        if (word_end == s.size() && s.back() == ':' && s.size() > 1) {
            add(NameKind::LABEL, s.substr(0, s.size() - 1), base, true);
            return;
        }
        size_t rest_at = word_end;
        while (rest_at < s.size() && is_blank(s[rest_at])) rest_at++;
        std::string_view rest = s.substr(rest_at);
        if (word == "if") {
            size_t then_at = find_word(s, "then", 2);
            if (then_at == std::string_view::npos) {
                expression(rest, base + rest_at);
                return;
            }
            expression(s.substr(2, then_at - 2), base + 2);
            size_t after = then_at + 4;
            std::string_view tail = s.substr(after);
            size_t tail_lead = 0;
            while (tail_lead < tail.size() && is_blank(tail[tail_lead])) tail_lead++;
            if (tail_lead == tail.size()) {
                open_block(blocks, 'i');
                return;
            }
            size_t else_at = find_word(s, "else", after);
            depth++;
            if (else_at == std::string_view::npos) {
                statement(tail, base + after, blocks);
            } else {
                statement(s.substr(after, else_at - after), base + after, blocks);
                statement(s.substr(else_at + 4), base + else_at + 4, blocks);
            }
            depth--;
            return;
        }
        if (word == "endif") {
            close_block(blocks, 'i');
            return;
        }
        if (word == "else" && rest.empty()) return;
        if (word == "for") {
            size_t eq = rest.find('=');
            if (eq != std::string_view::npos) {
                std::string_view var = rest.substr(0, eq);
                while (!var.empty() && is_blank(var.back())) var.remove_suffix(1);
                store(var, base + rest_at);
                expression(rest.substr(eq + 1), base + rest_at + eq + 1);
            } else {
                expression(rest, base + rest_at);
            }
            open_block(blocks, 'f');
            return;
        }
        if (word == "next") {
            expression(rest, base + rest_at);
            close_block(blocks, 'f');
            return;
        }
        if (word == "goto") {
            if (!rest.empty() && rest.back() == ':' && rest.find_first_of(" \t\"[") == std::string_view::npos) {
                add(NameKind::LABEL, rest.substr(0, rest.size() - 1), base + rest_at, false);
            } else {
                expression(rest, base + rest_at);
            }
            return;
        }
        if (word == "import") {
            std::string_view target = rest;
            size_t at = rest_at;
            if (target.size() >= 2 && ((target.front() == '"' && target.back() == '"') ||
                                       (target.front() == '<' && target.back() == '>'))) {
                target = target.substr(1, target.size() - 2);
                at++;
            }
            index.imports.push_back({std::string(target), {line, static_cast<int>(base + at),
                                                           static_cast<int>(base + at + target.size())}});
            return;
        }
        if (word == "eval") {
            index.has_eval = true;
            expression(rest, base + rest_at);
            return;
        }
        // A keyword with its blank (or a keyword that stands alone) is that
        // statement; otherwise a name (a key allowed), blanks and '=' but
        // not '==' is an assignment.
        bool keyword = is_language_word(word) && (word_end == s.size() ? true : is_blank(s[word_end]));
        if (!keyword) {
            size_t eq = assignment_equals(s);
            if (eq != std::string_view::npos) {
                std::string_view target = s.substr(0, eq);
                while (!target.empty() && is_blank(target.back())) target.remove_suffix(1);
                store(target, base);
                expression(s.substr(eq + 1), base + eq + 1);
                return;
            }
        }
        if (keyword) {
            // A built-in: its result lands in a variable of its name.
            if (word != "print" && word != "output" && word != "end" && word != "return" && word != "clr" &&
                word != "else" && word != "location" && word != "sleep" && word != "load")
                add(NameKind::VARIABLE, word, base, true, true);
            if (word == "input" || word == "fread") {
                size_t comma = rest.find(',');
                store(rest.substr(0, comma), base + rest_at);
                if (comma != std::string_view::npos) expression(rest.substr(comma), base + rest_at + comma);
                return;
            }
            arguments(rest, base + rest_at);
            return;
        }
        // Anything else is a call of the subroutine its first word names.
        size_t k = 0;
        while (k < word.size() && is_name_byte(static_cast<unsigned char>(word[k])) && word[k] != '@') k++;
        if (k > 0 && !(word[0] >= '0' && word[0] <= '9')) add(NameKind::SUBROUTINE, word.substr(0, k), base, false);
        expression(rest, base + rest_at);
    }

    static int kind_slot(char kind) { return kind == 'i' ? 0 : kind == 'f' ? 1 : 2; }

    void open_block(std::vector<std::pair<char, int>>& blocks, char kind) {
        blocks.push_back({kind, line});
        open_blocks[kind_slot(kind)]++;
    }

    // Closes the innermost open block of kind and every block opened inside
    // it; a closing word with no block of its kind open closes nothing
    // (and looks at nothing: a file of a million endifs costs no more than
    // a million lines).
    void close_block(std::vector<std::pair<char, int>>& blocks, char kind) {
        if (open_blocks[kind_slot(kind)] == 0) return;
        for (size_t k = blocks.size(); k-- > 0;) {
            if (blocks[k].first != kind) continue;
            if (line > blocks[k].second) index.folds.push_back({blocks[k].second, line});
            for (size_t j = k; j < blocks.size(); j++) open_blocks[kind_slot(blocks[j].first)]--;
            blocks.erase(blocks.begin() + static_cast<long>(k), blocks.end());
            return;
        }
    }
};

}  // namespace

bool is_language_word(std::string_view word) {
    for (std::string_view w : language_keywords())
        if (w == word) return true;
    return false;
}

SourceIndex index_source(std::string_view text) {
    SourceIndex index;
    size_t k = 0;
    while (k < text.size()) {
        size_t end = k;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') end++;
        index.lines.emplace_back(text.substr(k, end - k));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') end++;
        k = end + 1;
        if (end >= text.size()) break;
    }
    if (index.lines.empty() || (!text.empty() && (text.back() == '\n' || text.back() == '\r')))
        index.lines.emplace_back();
    Scanner scan{index};
    std::vector<std::pair<char, int>> blocks;
    bool continued = false;
    for (size_t n = 0; n < index.lines.size(); n++) {
        scan.line = static_cast<int>(n);
        std::string_view s = index.lines[n];
        if (n == 0 && s.rfind("\xEF\xBB\xBF", 0) == 0) s.remove_prefix(3);  // a byte-order mark
        size_t skipped = index.lines[n].size() - s.size();
        if (n == 0 && s.rfind("#!", 0) == 0) continue;
        s = s.substr(0, comment_start(s));
        bool continues = !s.empty() && s.back() == '\\';
        if (continues) s.remove_suffix(1);
        // A continued statement's later pieces hold only expression text.
        if (continued)
            scan.expression(s, skipped);
        else
            scan.statement(s, skipped, blocks);
        continued = continues;
    }
    return index;
}

std::string word_at(const SourceIndex& index, int line, int column, SourceRange& range) {
    if (line < 0 || static_cast<size_t>(line) >= index.lines.size()) return "";
    const std::string& s = index.lines[static_cast<size_t>(line)];
    size_t c = static_cast<size_t>(std::clamp(column, 0, static_cast<int>(s.size())));
    auto name = [&](size_t k) { return k < s.size() && is_name_byte(static_cast<unsigned char>(s[k])); };
    if (!name(c) && c > 0 && name(c - 1)) c--;
    if (!name(c)) return "";
    size_t start = c, end = c;
    while (start > 0 && name(start - 1)) start--;
    while (name(end)) end++;
    // A label's colon, an array's key and a head's @ are not part of the word.
    if (s[start] == '@' && end > start + 1 && s.compare(start, 5, "@this") != 0) start++;
    range = {line, static_cast<int>(start), static_cast<int>(end)};
    return s.substr(start, end - start);
}

}  // namespace rill
