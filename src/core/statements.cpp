// The statement table's words, and the statements and forms of a line
// that the run loop and the tools read from its text: an assignment, a
// one-line if, a label, "end".
#include "state/statements.hpp"

#include <cstring>
#include <iterator>

#include "core/run_loop.hpp"
#include "fast/steady.hpp"
#include "state/handlers.hpp"
#include "state/interpreter.hpp"
#include "expr/expression.hpp"

namespace rill {

KeywordList language_keywords() {
    // The words read inside statements and before the table.
    static constexpr std::string_view OTHER_WORDS[] = {"then", "to", "step", "eval", "import"};
    struct Words {
        // Room for every row; those skipped below leave unused slots past count.
        std::string_view list[STATEMENT_COUNT + std::size(OTHER_WORDS)];
        size_t count = 0;
        Words() {
            // Leaves out "_@", "@" and the empty keywords of assignment and call.
            for (const StatementRow& row : STATEMENT_ROWS)
                if (row.form == KeywordForm::WORD || row.form == KeywordForm::EXACT)
                    list[count++] = std::string_view(row.keyword, row.length);
            for (std::string_view w : OTHER_WORDS) list[count++] = w;
        }
    };
    // Static, so the returned pointer outlives the call.
    static const Words words;
    return KeywordList{words.list, words.count};
}

int handle_end(Interpreter&, LineHalf& h) {
    return keyword_at(*h.row, h.line) ? END_RUN : NOT_MINE;
}

int run_assignment(Interpreter& in, LineHalf& h, AssignmentRecord& r) {
    assign_from_record(in, *h.flags, h.line, r);
    return ACCEPTED;
}

int handle_assignment(Interpreter& in, LineHalf& h) {
    if (!h.cached) {
        // The first pass evaluates the working copy as the recognition
        // chain leaves it (a block if that failed has made "if x<1 then"
        // into "if=x<1"); the record is built from the line itself, on the
        // first pass that finds the code.
        if (!is_assignment(h.line)) return NOT_MINE;
        remove_spaces(h.line);
        if (evaluate_assignment(in, h.line, false) == 0) *h.flags |= FLAG_SIMPLE_1;
        return ACCEPTED;
    }
    AssignmentRecord* r = known_record<statement::ASSIGN::Record>(h);
    if (r == nullptr) {
        remove_spaces(h.line);
        r = &record_of<statement::ASSIGN::Record>(h);
        r->text.text = h.line;
    }
    return run_assignment(in, h, *r);
}

bool split_one_line_if(char* line, const char*& then_part, const char*& else_part) {
    char* then = find_unquoted(line, " then ");
    if (then == nullptr) return false;
    *then = 0;
    char* from = then + 5;  // the blank that ends " then "
    char* other = find_unquoted(from, " else ");
    else_part = other != nullptr ? other + 6 : "";
    if (other != nullptr) *other = 0;
    // " then else " shares one blank: the then-part is empty.
    then_part = other == from ? "" : then + 6;
    return true;
}

bool is_assignment(const char* text) {
    bool blank = false;
    for (const char* p = text;; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == 0) return false;
        if (is_lead_byte(c)) return false;
        if (c == '[') {
            p++;
            while (*p != ']') {
                if (*p == 0) return false;
                if (*p == '\\' || is_lead_byte(*p)) {
                    p++;
                    if (*p == 0) return false;
                }
                p++;
            }
            c = ']';
        }
        if (c == '"' || c == '<' || c == '>') return false;
        if (c == '=') return p[1] != '=';
        if (c == ' ') {
            blank = true;
            continue;
        }
        if (blank) return false;
    }
}

bool label_of_line(Interpreter& in, const char* text, char* name) {
    char* work = in.scan_line.data;
    copy_text(work, text);
    if (is_assignment(work)) return false;
    split_head(work);
    rewrite_indexes(in, name, work);
    size_t n = std::strlen(name);
    return name[0] == '@' || (n > 0 && name[n - 1] == ':');
}

void register_labels(Interpreter& in) {
    char* name = in.name_text.data;
    in.prescan_error_position = 0;
    for (int32_t k = 0; k < in.lines.size(); k++) {
        unsigned errors = in.error_count;
        bool label = label_of_line(in, in.lines.text(k), name);
        if (in.error_count != errors) in.prescan_error_position = k;  // for a report naming it
        if (label) in.vars.set_number(name, std::strlen(name), k);
    }
}

}  // namespace rill
