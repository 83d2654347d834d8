// The checker: the loader fills the line table as it does for a run, then
// every line is looked at with the run loop's own rules (the recognition
// order, the one-line if cut, the label names of the pre-scan) and the
// control statements' own searches (block partners, block ends, for lines).
// Nothing runs; only the indexes of label names are evaluated, as the
// pre-scan evaluates them.
//
// A finding must be certain: where the program could make a name at run
// time (an eval line, a name written anywhere else), the checker is silent.
#include "tools/checker.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/diagnostics.hpp"
#include "core/handlers.hpp"
#include "core/interpreter.hpp"
#include "core/loader.hpp"
#include "core/run_loop.hpp"
#include "platform/encoding.hpp"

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
// nullptr when ( ) and [ ] pair up.
const char* bracket_fault(const char* s) {
    std::string open;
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
        } else if (c == ')' || c == ']') {
            char want = c == ')' ? '(' : '[';
            if (open.empty()) return c == ')' ? ") without (" : "] without [";
            if (open.back() != want) return open.back() == '(' ? "( closed by ]" : "[ closed by )";
            open.pop_back();
        }
        p++;
    }
    if (open.empty()) return nullptr;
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
    std::string text;
};

class Checker : public LoadWatch {
public:
    // seen: the findings reported so far, for all the scripts of the run (a
    // file two of them import is reported once).
    Checker(Interpreter& in, std::unordered_set<std::string>& seen) : in_(in), seen_(seen) {}

    // Checks one script; returns the number of findings reported.
    int check(const char* path, const char* outside) {
        in_.load_watch = this;
        int loaded = load_program(in_, path, outside);
        in_.load_watch = nullptr;
        // What was not read cannot be checked: a missing import leaves the
        // rest of its importer unread.
        if (loaded == 0) check_program();
        in_.error_flag = 0;
        int count = write_findings();
        // A script the loader refused (it said why) is not clean either.
        return loaded != 0 && count == 0 ? 1 : count;
    }

    void problem(const SourcePlace& at, const char* what, const char* name) override {
        std::string s;
        if (at.line == 0) {
            s = name;
            s += ": ";
            s += what;
        } else {
            append_place(in_, at, s);
            s += what;
            if (*name != 0) {
                s += ": ";
                s += name;
            }
        }
        // The line being read is the one appended next.
        if (*name == 0) damaged_.push_back(in_.lines.size());
        add(in_.lines.size(), std::move(s));
    }

private:
    Interpreter& in_;
    std::unordered_set<std::string>& seen_;
    std::vector<Finding> findings_;
    std::vector<int32_t> damaged_;         // lines with an unterminated string, in order
    std::vector<uint8_t> claimed_;         // a for, else or endif paired by a search
    std::vector<int32_t> for_lines_;       // for statements with their " to "
    std::unordered_map<std::string, int32_t> labels_;  // name -> first position
    std::unordered_set<std::string> names_;  // every name the program writes
    bool dynamic_ = false;                 // eval lines: any name may be made
    TextBuffer statement_, word_, name_;

    void add(int32_t order, std::string text) {
        findings_.push_back({order, static_cast<int>(findings_.size()), std::move(text)});
    }
    void report(int32_t position, const std::string& message) {
        std::string s;
        append_place(in_, in_.lines.place(position), s);
        s += message;
        add(position, std::move(s));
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
                report(k, m);
            }
        }
        for (int32_t k = 1; k < end; k++) {
            const char* t = in_.lines.text(k);
            Utf8Check utf8;
            utf8.feed(t, std::strlen(t));
            if (utf8.looks_utf8() && !is_shift_jis(reinterpret_cast<const unsigned char*>(t)))
                report(k, "text is UTF-8, not Shift-JIS (--encoding=utf-8 reads it as UTF-8)");
            if (std::binary_search(damaged_.begin(), damaged_.end(), k)) continue;
            if (const char* fault = bracket_fault(t)) report(k, fault);
            if (std::strncmp(t, "eval ", 5) == 0) continue;
            copy_text(statement_.data, t);
            const char* then_part;
            const char* else_part;
            if (std::strncmp(t, "if ", 3) == 0 && split_one_line_if(statement_.data, then_part, else_part)) {
                // The two halves run as statements of their own.
                std::string a = then_part, b = else_part;
                check_statement(k, a.c_str(), false);
                check_statement(k, b.c_str(), false);
            } else {
                check_statement(k, t, true);
            }
        }
        for (int32_t k : for_lines_)
            if (!claimed_[static_cast<size_t>(k)]) report(k, "for without a next of its variable after it");
        for (int32_t k = 1; k < end; k++) {
            if (claimed_[static_cast<size_t>(k)]) continue;
            const char* t = in_.lines.text(k);
            if (std::strcmp(t, "else") == 0) report(k, "else without if");
            if (std::strcmp(t, "endif") == 0) report(k, "endif without if");
        }
    }

    // The partner a search found for line k is paired; none is a finding.
    void claim(int32_t k, int32_t partner, const std::string& missing) {
        if (partner == 0)
            report(k, missing);
        else
            claimed_[static_cast<size_t>(partner)] = 1;
    }

    // One statement: a whole line, or a half of a one-line if.
    void check_statement(int32_t k, const char* s, bool whole_line) {
        if (*s == 0) return;
        const StatementRow* row = recognising_row(s);
        if (row == nullptr) {
            check_call(k, s);
            return;
        }
        switch (row->code) {
            case CODE_FOR:
                if (std::strstr(s + 4, " to ") == nullptr)
                    report(k, "for without to");
                else if (whole_line)
                    for_lines_.push_back(k);
                break;
            case CODE_NEXT: {
                std::string var = s + 5;
                claim(k, find_for_line(in_, k - 1, s + 5), "next " + var + " without a for of " + var + " before it");
                break;
            }
            case CODE_GOTO: check_goto(k, s + 5); break;
            case CODE_RETURN:
                if (find_block_end(in_, k + 1) == 0) report(k, "return without _@ after it");
                break;
            case CODE_IF: {
                copy_text(word_.data, s);
                if (find_unquoted(word_.data, " then") == nullptr) {
                    report(k, "if without then");
                    break;
                }
                claim(k, find_partner(in_, k + 1, true), "if without endif");
                break;
            }
            case CODE_ELSE: claim(k, find_partner(in_, k + 1, false), "else without endif"); break;
            case CODE_HEAD:
                if (find_block_end(in_, k + 1) == 0) {
                    copy_text(word_.data, s);
                    split_head(word_.data);
                    report(k, std::string("subroutine ") + word_.data + " without _@");
                }
                break;
            default: break;
        }
    }

    // A line no statement took: a label, a call, or nothing.
    void check_call(int32_t k, const char* s) {
        size_t n = std::strlen(s);
        if (s[n - 1] == ':') return;  // a label line
        copy_text(word_.data, s);
        split_head(word_.data);
        const char* word = word_.data;
        // A head with an index may be found in two ways: too uncertain.
        if (std::strchr(word, '[') != nullptr) return;
        std::string head = std::string("@") + word;
        // this calls the subroutine that is running, through @this.
        if (labels_.count(head) != 0 || made_by_interpreter(head.c_str())) return;
        if (dynamic_ || names_.count(head) != 0) return;
        if (const StatementRow* row = keyword_row(word)) {
            std::string w = row->keyword;
            report(k, row->form == KeywordForm::WORD ? w + " without its arguments" : w + " takes nothing after it");
            return;
        }
        if (is_plain_name(word))
            report(k, std::string("unknown statement or subroutine ") + word);
        else
            report(k, "not a statement, an assignment, a label or a call");
    }

    void check_goto(int32_t k, const char* target) {
        if (labels_.count(target) != 0) return;
        if (!is_plain_name(target) || dynamic_ || made_by_interpreter(target)) return;
        if (names_.count(target) != 0) return;  // may be a variable holding a position
        std::string m = std::string("no label ") + target + " to go to";
        if (labels_.count(std::string(target) + ":") != 0) m += " (the label is " + std::string(target) + ":)";
        report(k, m);
    }

    int write_findings() {
        std::stable_sort(findings_.begin(), findings_.end(), [](const Finding& a, const Finding& b) {
            return a.order != b.order ? a.order < b.order : a.sequence < b.sequence;
        });
        // A file imported twice is checked twice: each finding once.
        std::string out;
        int count = 0;
        for (const Finding& f : findings_) {
            if (!seen_.insert(f.text).second) continue;
            out += f.text;
            out += '\n';
            count++;
        }
        write_message(in_, out);
        return count;
    }
};

}  // namespace

int check_scripts(Interpreter& in, const std::vector<std::string>& paths, const std::vector<std::string>& outside) {
    int reported = 0;
    std::unordered_set<std::string> seen;
    // The checker says where a script is UTF-8 text, line by line.
    in.edges.warned = true;
    for (size_t i = 0; i < paths.size(); i++) {
        Checker c(in, seen);
        reported += c.check(paths[i].c_str(), outside[i].c_str());
    }
    return reported > 0 ? 1 : 0;
}

}  // namespace rill
