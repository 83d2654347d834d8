// The checker: the loader fills the line table as it does for a run, then
// every line is looked at with the run loop's own rules (the recognition
// order, the one-line if cut, the label names of the pre-scan) and the
// control statements' own searches (block partners, block ends, for lines).
// Nothing runs; only the indexes of label names are evaluated, as the
// pre-scan evaluates them.
//
// A finding must be certain: where the program could make a name at run
// time (an eval line, a name written anywhere else), the checker is silent.
// Each finding has a code of the table below and its severity: an error
// where the run fails or reports an error, a warning where it runs but
// almost certainly not as meant. Positions come from the map the loader
// fills (the physical line and column of each byte of a statement), and a
// comment "' rill: ignore CODE,CODE" at the end of a line, or alone on the
// line before it, silences those codes there.
#include "tools/checker.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/diagnostics.hpp"
#include "core/error_words.hpp"
#include "state/handlers.hpp"
#include "state/interpreter.hpp"
#include "core/loader.hpp"
#include "core/run_loop.hpp"
#include "platform/encoding.hpp"
#include "tools/check_codes.hpp"
#include "core/position_map.hpp"
#include "tools/traps.hpp"

namespace rill {

namespace {

// A byte that may stand in a name as the checker compares names: letters,
// digits, the marks labels and system names use, and every byte of a
// two-byte or half-width character.
bool is_name_byte(unsigned char c) {
    if (c >= 0x80) return true;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::strchr("_.:@#$?", c) != nullptr && c != 0;
}

bool is_plain_name(const char* s) {
    if (*s == 0) return false;
    for (const char* p = s; *p != 0; p++) {
        if (is_lead_byte(*p) && p[1] != 0) {
            p++;  // a trail byte may be any byte from 0x40 on
            continue;
        }
        if (!is_name_byte(static_cast<unsigned char>(*p))) return false;
    }
    return true;
}

// Steps over a quoted section starting at the opening quote, by the rule of
// the line cleaner (a backslash or a lead byte protects the byte after it).
// Returns the byte after the closing quote, or nullptr when it is missing.
const char* skip_quoted(const char* p) {
    for (p++; *p != 0; p++) {
        if (*p == '"') return p + 1;
        if ((*p == '\\' || is_lead_byte(*p)) && p[1] != 0) p++;
    }
    return nullptr;
}

// The names written in a statement outside quoted sections, as runs of
// name bytes; the target of a goto is left out (a goto names a label, it
// does not make one).
void collect_names(const char* s, std::unordered_set<std::string>& names) {
    const char* p = s;
    bool after_goto = false;
    while (*p != 0) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"') {
            p = skip_quoted(p);
            if (p == nullptr) return;
            continue;
        }
        if (!is_name_byte(c)) {
            p++;
            continue;
        }
        const char* start = p;
        while (*p != 0 && is_name_byte(static_cast<unsigned char>(*p))) {
            if (is_lead_byte(*p) && p[1] != 0) p++;
            p++;
        }
        std::string word(start, static_cast<size_t>(p - start));
        if (!after_goto) names.insert(word);
        after_goto = word == "goto" && *p == ' ';
    }
}

// Names the interpreter itself makes or reads without a line writing them.
const char* const INTERPRETER_NAMES[] = {"@", "@this", "this", "#", "rand"};
bool made_by_interpreter(const char* name) {
    for (const char* n : INTERPRETER_NAMES)
        if (std::strcmp(name, n) == 0) return true;
    return std::strncmp(name, "system.", 7) == 0 || std::strncmp(name, "time.", 5) == 0;
}

// True when text reads as Shift-JIS: single bytes up to 0x7F and the
// half-width range 0xA1-0xDF, and lead bytes followed by a trail byte.
bool is_shift_jis(const unsigned char* p) {
    while (*p != 0) {
        unsigned c = *p;
        if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) {
            p++;
            continue;
        }
        if (!is_lead_byte(static_cast<unsigned char>(c))) return false;
        unsigned t = p[1];
        if (t < 0x40 || t == 0x7F || t > 0xFC) return false;
        p += 2;
    }
    return true;
}

// The first bracket fault of a statement outside its quoted sections, or
// nullptr when ( ) and [ ] pair up; at: the offset of the bracket at fault.
const char* bracket_fault(const char* s, size_t& at) {
    std::string open;
    std::vector<size_t> where;
    for (const char* p = s; *p != 0;) {
        char c = *p;
        if (c == '"') {
            p = skip_quoted(p);
            if (p == nullptr) break;  // the loader reports the string
            continue;
        }
        if (is_lead_byte(c) && p[1] != 0) {
            p += 2;
            continue;
        }
        if (c == '(' || c == '[') {
            open.push_back(c);
            where.push_back(static_cast<size_t>(p - s));
        } else if (c == ')' || c == ']') {
            char want = c == ')' ? '(' : '[';
            at = static_cast<size_t>(p - s);
            if (open.empty()) return c == ')' ? ") without (" : "] without [";
            if (open.back() != want) return open.back() == '(' ? "( closed by ]" : "[ closed by )";
            open.pop_back();
            where.pop_back();
        }
        p++;
    }
    if (open.empty()) return nullptr;
    at = where.back();
    return open.back() == '(' ? "( without )" : "[ without ]";
}

// The row of the recognition chain that takes a statement, by the chain's
// order and its keyword tests; nullptr when none does before the call.
const StatementRow* recognising_row(const char* s) {
    for (const StatementRow& row : STATEMENT_ROWS) {
        if (row.code == CODE_CALL) continue;
        if (row.code == CODE_ASSIGN) {
            if (is_assignment(s)) return &row;
            continue;
        }
        if (keyword_at(row, s)) return &row;
    }
    return nullptr;
}

// The row whose keyword is a word of its own (a keyword with its space, or
// alone), or nullptr.
const StatementRow* keyword_row(const char* word) {
    for (const StatementRow& row : STATEMENT_ROWS)
        if ((row.form == KeywordForm::WORD || row.form == KeywordForm::EXACT) && std::strcmp(row.keyword, word) == 0)
            return &row;
    return nullptr;
}

struct Finding {
    int32_t order;  // the position of the line it belongs to
    int sequence;   // the order in which it was found
    Code code;
    std::string file;
    SourcePoint begin, end;  // end: just after the last character
    std::string message;
    bool has_fix = false;
    SourcePoint fix_begin, fix_end;
    std::string replacement;
};

// The codes a comment silences: "rill: ignore CODE[,CODE...]".
bool comment_ignores(const std::string* comment, const char* code) {
    if (comment == nullptr) return false;
    const char* p = comment->c_str();
    while (*p == ' ' || *p == '\t') p++;
    if (std::strncmp(p, "rill:", 5) != 0) return false;
    p += 5;
    while (*p == ' ' || *p == '\t') p++;
    if (std::strncmp(p, "ignore", 6) != 0 || (p[6] != ' ' && p[6] != '\t')) return false;
    p += 6;
    size_t n = std::strlen(code);
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == ',') p++;
        if (*p == 0) return false;
        const char* start = p;
        while (*p != 0 && *p != ',' && *p != ' ' && *p != '\t') p++;
        if (static_cast<size_t>(p - start) == n && std::strncmp(start, code, n) == 0) return true;
    }
}

// Text for a JSON string: the interpreter's Shift-JIS as UTF-8, escaped.
void append_json_string(std::string& out, const std::string& text) {
    std::string utf8(3 * text.size() + 1, '\0');
    utf8.resize(convert_text(Direction::TO_UTF8, text.data(), text.size(), utf8.data(), utf8.size()));
    out += '"';
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

void append_json_point(std::string& out, const char* line, const char* column, SourcePoint p) {
    out += '"';
    out += line;
    out += "\": ";
    out += std::to_string(p.line);
    out += ", \"";
    out += column;
    out += "\": ";
    out += std::to_string(p.column);
}

// What the findings of a whole run add up to.
struct Tally {
    int errors = 0;
    int warnings = 0;
    std::string json;  // the array's elements so far
};

class Checker : public LoadWatch {
public:
    // seen: the findings reported so far, for all the scripts of the run (a
    // file two of them import is reported once).
    Checker(Interpreter& in, std::unordered_set<std::string>& seen, Tally& tally, const CheckSettings& settings)
        : in_(in), seen_(seen), tally_(tally), settings_(settings) {}

    // Checks one script; false when the loader refused it.
    bool check(const char* path, const char* outside) {
        in_.load_watch = this;
        int loaded = load_program(in_, path, outside);
        in_.load_watch = nullptr;
        // What was not read cannot be checked: a missing import leaves the
        // rest of its importer unread.
        if (loaded == 0) check_program();
        in_.error_flag = 0;
        write_findings();
        // An import the script's author silenced is no failure of the check.
        return loaded == 0 || unreadable_silenced_;
    }

    PositionMap* positions() override { return &map_; }

    void problem(const SourcePlace& at, const char* what, const char* name) override {
        if (*name == 0) {
            // An unterminated string in the line being read, which is the
            // one appended next.
            damaged_.push_back(in_.lines.size());
            return;
        }
        Finding f{in_.lines.size(), 0, UNREADABLE_FILE, {}, {}, {}, {}, false, {}, {}, {}};
        if (at.line == 0) {
            // The script named on the command line: no line to name.
            f.file = name;
            f.message = what;
        } else {
            f.file = in_.lines.file_name(at.file);
            f.begin = {at.line, 1};
            f.end = {at.line, 1};
            f.message = std::string(what) + ": " + name;
            // The import line's place is known; its comment may silence it.
            if (ignored(at.file, at.line, UNREADABLE_FILE)) {
                unreadable_silenced_ = true;
                return;
            }
        }
        add(std::move(f));
    }

private:
    Interpreter& in_;
    std::unordered_set<std::string>& seen_;
    Tally& tally_;
    const CheckSettings& settings_;
    PositionMap map_;
    std::vector<Finding> findings_;
    std::vector<int32_t> damaged_;         // lines with an unterminated string, in order
    std::vector<uint8_t> claimed_;         // a for, else or endif paired by a search
    std::vector<int32_t> for_lines_;       // for statements with their " to "
    std::unordered_map<std::string, int32_t> labels_;  // name -> first position
    std::unordered_set<std::string> names_;  // every name the program writes
    std::vector<Piece> pieces_;            // the statements as the run executes them
    bool dynamic_ = false;                 // eval lines: any name may be made
    bool unreadable_silenced_ = false;     // an import that cannot be read, silenced
    TextBuffer statement_, word_, name_;

    void add(Finding f) {
        f.sequence = static_cast<int>(findings_.size());
        findings_.push_back(std::move(f));
    }

    bool ignored(uint32_t file, int32_t line, Code code) const {
        const char* name = CODES[code].name;
        if (comment_ignores(map_.comment(file, line), name)) return true;
        return map_.comment_only(file, line - 1) && comment_ignores(map_.comment(file, line - 1), name);
    }

    // A finding about bytes from..to of the statement at position (to past
    // the text: up to its end).
    void report(int32_t position, size_t from, size_t to, Code code, const std::string& message,
                const Fix* fix = nullptr) {
        size_t length = std::strlen(in_.lines.text(position));
        if (to > length) to = length;
        if (from > to) from = to;
        Finding f{position, 0, code, {}, {}, {}, message, false, {}, {}, {}};
        SourcePlace place = in_.lines.place(position);
        f.file = in_.lines.file_name(place.file);
        f.begin = map_.point(position, from);
        // The range ends just after its last character; an empty range is
        // the point itself.
        f.end = to > from ? map_.point(position, to - 1) : f.begin;
        if (to > from) {
            SourcePoint last = f.end;
            SourcePoint after = map_.point(position, to);
            f.end = after.line == last.line ? after : SourcePoint{last.line, last.column + 1};
        }
        if (f.begin.line == 0) f.begin = f.end = {place.line, 1};
        if (fix != nullptr) {
            f.has_fix = true;
            f.fix_begin = map_.point(position, fix->from);
            f.fix_end = map_.point(position, fix->to);
            f.replacement = fix->replacement;
        }
        if (ignored(place.file, f.begin.line, code)) return;
        add(std::move(f));
    }
    // A finding about the whole statement.
    void report(int32_t position, Code code, const std::string& message) {
        report(position, 0, std::string::npos, code, message);
    }

    bool same_place(int32_t a, int32_t b) const {
        SourcePlace pa = in_.lines.place(a), pb = in_.lines.place(b);
        return pa.line == pb.line && std::strcmp(in_.lines.file_name(pa.file), in_.lines.file_name(pb.file)) == 0;
    }

    void check_program() {
        const int32_t end = in_.lines.size() - 1;  // the end marker
        claimed_.assign(static_cast<size_t>(end + 1), 0);
        // The labels and heads as the pre-scan registers them, every name
        // written, and whether eval may make names the text does not show.
        for (int32_t k = 1; k < end; k++) {
            const char* t = in_.lines.text(k);
            if (std::strncmp(t, "eval ", 5) == 0) dynamic_ = true;
            collect_names(t, names_);
            if (!label_of_line(in_, t, name_.data)) continue;
            auto [it, fresh] = labels_.try_emplace(name_.data, k);
            // The same file imported twice defines its labels twice: only
            // two different lines are a mistake.
            if (!fresh && !same_place(it->second, k)) {
                SourcePlace first = in_.lines.place(it->second);
                std::string m = name_.data[0] == '@' ? "subroutine " : "label ";
                m += name_.data;
                m += " defined twice (first at ";
                append_place(in_, first, m);
                m.resize(m.size() - 2);  // the ": " of the place
                m += ")";
                report(k, 0, std::strlen(name_.data), DEFINED_TWICE, m);
            }
        }
        for (int32_t k = 1; k < end; k++) {
            const char* t = in_.lines.text(k);
            Utf8Check utf8;
            utf8.feed(t, std::strlen(t));
            if (utf8.looks_utf8() && !is_shift_jis(reinterpret_cast<const unsigned char*>(t)))
                report(k, UTF8_TEXT, "text is UTF-8, not Shift-JIS (--encoding=utf-8 reads it as UTF-8)");
            if (std::binary_search(damaged_.begin(), damaged_.end(), k)) {
                report_unterminated(k);
                continue;
            }
            size_t at = 0;
            if (const char* fault = bracket_fault(t, at))
                report(k, at, at + 1, std::strcmp(fault, "[ without ]") == 0 ? OPEN_BRACKET : UNPAIRED_BRACKETS, fault);
            if (std::strncmp(t, "eval ", 5) == 0) continue;
            copy_text(statement_.data, t);
            const char* then_part;
            const char* else_part;
            if (std::strncmp(t, "if ", 3) == 0 && split_one_line_if(statement_.data, then_part, else_part)) {
                // The two halves run as statements of their own.
                std::string a = then_part, b = else_part;
                size_t at_a = static_cast<size_t>(then_part - statement_.data);
                size_t at_b = static_cast<size_t>(else_part - statement_.data);
                pieces_.push_back({k, statement_.data, 0, false, true});
                if (!a.empty()) pieces_.push_back({k, a, at_a, true, false});
                if (!b.empty()) pieces_.push_back({k, b, at_b, true, false});
                check_statement(k, a.c_str(), at_a, false);
                check_statement(k, b.c_str(), at_b, false);
            } else {
                pieces_.push_back({k, t, 0, false, false});
                check_statement(k, t, 0, true);
            }
        }
        std::vector<Trap> traps;
        find_traps(in_, pieces_, labels_, traps);
        for (const Trap& t : traps) {
            Fix fix = t.fix;
            report(t.position, t.from, t.to, t.code, t.message, t.has_fix ? &fix : nullptr);
        }
        for (int32_t k : for_lines_)
            if (!claimed_[static_cast<size_t>(k)])
                report(k, 0, 3, FOR_WITHOUT_NEXT, "for without a next of its variable after it");
        for (int32_t k = 1; k < end; k++) {
            if (claimed_[static_cast<size_t>(k)]) continue;
            const char* t = in_.lines.text(k);
            if (std::strcmp(t, "else") == 0) report(k, STRAY_ELSE_ENDIF, "else without if");
            if (std::strcmp(t, "endif") == 0) report(k, STRAY_ELSE_ENDIF, "endif without if");
        }
    }

    // The statement the loader found an unterminated string in: named from
    // the quote that opens it.
    void report_unterminated(int32_t k) {
        const char* t = in_.lines.text(k);
        const char* p = t;
        while (*p != 0) {
            if (*p == '"') {
                const char* close = skip_quoted(p);
                if (close == nullptr) break;
                p = close;
                continue;
            }
            p += is_lead_byte(*p) && p[1] != 0 ? 2 : 1;
        }
        report(k, static_cast<size_t>(p - t), std::string::npos, UNTERMINATED_STRING, "unterminated string");
    }

    // The partner a search found for line k is paired; none is a finding.
    void claim(int32_t k, size_t base, size_t length, int32_t partner, Code code, const std::string& missing) {
        if (partner == 0)
            report(k, base, base + length, code, missing);
        else
            claimed_[static_cast<size_t>(partner)] = 1;
    }

    // One statement: a whole line, or a half of a one-line if, which
    // stands at offset base of the line.
    void check_statement(int32_t k, const char* s, size_t base, bool whole_line) {
        if (*s == 0) return;
        size_t length = std::strlen(s);
        const StatementRow* row = recognising_row(s);
        if (row == nullptr) {
            check_call(k, s, base);
            return;
        }
        switch (row->code) {
            case CODE_FOR:
                if (std::strstr(s + 4, " to ") == nullptr)
                    report(k, base, base + length, FOR_WITHOUT_TO, words::for_without_to());
                else if (whole_line)
                    for_lines_.push_back(k);
                break;
            case CODE_NEXT: {
                std::string var = s + 5;
                claim(k, base, length, find_for_line(in_, k - 1, s + 5), NEXT_WITHOUT_FOR, words::next_without_for(var));
                break;
            }
            case CODE_GOTO: check_goto(k, s + 5, base + 5); break;
            case CODE_RETURN:
                if (find_block_end(in_, k + 1) == 0)
                    report(k, base, base + length, NO_END_OF_SUBROUTINE, words::return_without_end());
                break;
            case CODE_IF: {
                copy_text(word_.data, s);
                if (find_unquoted(word_.data, " then") == nullptr) {
                    report(k, base, base + length, IF_WITHOUT_THEN, words::if_without_then());
                    break;
                }
                claim(k, base, length, find_partner(in_, k + 1, true), IF_WITHOUT_ENDIF, words::if_without_endif());
                break;
            }
            case CODE_ELSE:
                claim(k, base, length, find_partner(in_, k + 1, false), ELSE_WITHOUT_ENDIF,
                      words::else_without_endif());
                break;
            case CODE_HEAD:
                if (find_block_end(in_, k + 1) == 0) {
                    copy_text(word_.data, s);
                    split_head(word_.data);
                    report(k, base, base + std::strlen(word_.data), NO_END_OF_SUBROUTINE,
                           words::subroutine_without_end(word_.data));
                }
                break;
            default: break;
        }
    }

    // A line no statement took: a label, a call, or nothing.
    void check_call(int32_t k, const char* s, size_t base) {
        size_t n = std::strlen(s);
        if (s[n - 1] == ':') return;  // a label line
        copy_text(word_.data, s);
        split_head(word_.data);
        const char* word = word_.data;
        size_t word_length = std::strlen(word);
        // A head with an index may be found in two ways: too uncertain.
        if (std::strchr(word, '[') != nullptr) return;
        std::string head = std::string("@") + word;
        // this calls the subroutine that is running, through @this.
        if (labels_.count(head) != 0 || made_by_interpreter(head.c_str())) return;
        if (dynamic_ || names_.count(head) != 0) return;
        bool operator_form = false;
        std::string foreign = words::foreign_statement(s, operator_form);
        if (!foreign.empty()) {
            report(k, base, base + n, operator_form ? INCREMENT : FOREIGN_BLOCK_WORD, foreign);
            return;
        }
        if (const StatementRow* row = keyword_row(word)) {
            report(k, base, base + n, KEYWORD_FORM,
                   row->form == KeywordForm::WORD ? words::keyword_without_arguments(row->keyword)
                                                  : words::keyword_takes_nothing(row->keyword));
            return;
        }
        if (is_plain_name(word))
            report(k, base, base + word_length, UNKNOWN_STATEMENT,
                   words::unknown_statement(word, closest_name(in_, word, false)));
        else
            report(k, base, base + n, NOT_A_STATEMENT, words::not_a_statement());
    }

    void check_goto(int32_t k, const char* target, size_t base) {
        if (labels_.count(target) != 0) return;
        if (!is_plain_name(target) || dynamic_ || made_by_interpreter(target)) return;
        if (names_.count(target) != 0) return;  // may be a variable holding a position
        bool exact = labels_.count(std::string(target) + ":") != 0;
        std::string suggestion = exact ? std::string(target) + ":" : closest_name(in_, target, true);
        report(k, base, base + std::strlen(target), NO_LABEL, words::no_label(target, suggestion, exact));
    }

    void write_findings() {
        std::stable_sort(findings_.begin(), findings_.end(), [](const Finding& a, const Finding& b) {
            return a.order != b.order ? a.order < b.order : a.sequence < b.sequence;
        });
        // A file imported twice is checked twice: each finding once.
        std::string out;
        for (const Finding& f : findings_) {
            const CodeRow& c = CODES[f.code];
            const char* severity = c.severity == Severity::ERROR ? "error" : "warning";
            std::string line = f.file;
            if (f.begin.line > 0) {
                line += ':' + std::to_string(f.begin.line) + ':' + std::to_string(f.begin.column);
            }
            line += std::string(": ") + severity + ": " + f.message + " [" + c.name + "]";
            if (!seen_.insert(line).second) continue;
            (c.severity == Severity::ERROR ? tally_.errors : tally_.warnings)++;
            if (!settings_.json) {
                out += line;
                out += '\n';
                continue;
            }
            std::string& j = tally_.json;
            j += tally_.json.empty() ? "\n  {" : ",\n  {";
            j += "\"file\": ";
            append_json_string(j, f.file);
            j += ", ";
            append_json_point(j, "line", "column", f.begin);
            j += ", ";
            append_json_point(j, "end_line", "end_column", f.end);
            j += ", \"severity\": \"";
            j += severity;
            j += "\", \"code\": \"";
            j += c.name;
            j += "\", \"message\": ";
            append_json_string(j, f.message);
            j += ", \"fix\": ";
            if (!f.has_fix) {
                j += "null";
            } else {
                j += "{\"range\": {";
                append_json_point(j, "line", "column", f.fix_begin);
                j += ", ";
                append_json_point(j, "end_line", "end_column", f.fix_end);
                j += "}, \"replacement\": ";
                append_json_string(j, f.replacement);
                j += '}';
            }
            j += '}';
        }
        if (!out.empty()) write_message(in_, out);
    }
};

}  // namespace

int check_scripts(Interpreter& in, const std::vector<std::string>& paths, const std::vector<std::string>& outside,
                  const CheckSettings& settings) {
    bool refused = false;
    std::unordered_set<std::string> seen;
    Tally tally;
    // The checker says where a script is UTF-8 text, line by line.
    in.edges.warned = true;
    if (settings.json) open_converters();
    // Each script is read as a run of it reads it: one read as UTF-8 makes
    // the edges UTF-8 (its imports' names, the findings' text) for itself.
    const TextEdges edges = in.edges;
    const bool messages_utf8 = in.messages_utf8, output_utf8 = in.out.converting();
    for (size_t i = 0; i < paths.size(); i++) {
        in.edges = edges;
        in.edges.first_script = edges.detect;
        in.messages_utf8 = messages_utf8;
        in.out.convert_to_utf8(output_utf8);
        Checker c(in, seen, tally, settings);
        if (!c.check(paths[i].c_str(), outside[i].c_str())) refused = true;
    }
    if (settings.json) {
        // The array is UTF-8 already, whatever the outside speaks.
        std::string text = "[" + tally.json + (tally.json.empty() ? "]\n" : "\n]\n");
        in.out.convert_to_utf8(false);
        in.out.write(text.data(), text.size());
    }
    if (refused || tally.errors > 0 || (settings.strict && tally.warnings > 0)) return 1;
    return 0;
}

}  // namespace rill
