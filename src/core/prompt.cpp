#include "core/prompt.hpp"

#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/calculator_script.hpp"
#include "state/handlers.hpp"
#include "state/interpreter.hpp"
#include "core/options.hpp"
#include "state/statements.hpp"
#include "platform/interrupt.hpp"
#include "platform/line_editor.hpp"

namespace rill {

namespace {

// The words of the language as they are typed: a word that stands alone
// ("else", "end") as it is, any other with the blank that follows it.
template <class F>
void for_each_keyword(F f) {
    std::string typed;
    for (std::string_view word : language_keywords()) {
        bool alone = false;
        for (const StatementRow& row : STATEMENT_ROWS)
            if (row.form == KeywordForm::EXACT && word == std::string_view(row.keyword, row.length))
                alone = true;
        typed.assign(word);
        if (!alone) typed += ' ';
        f(typed);
    }
}

// A name as a user types it: letters, digits, '_' and '.', not beginning
// with a digit. Labels, array elements and the postfix cache's entries are
// left out.
bool plain_name(const char* name, size_t n) {
    if (n == 0 || (name[0] >= '0' && name[0] <= '9')) return false;
    for (size_t i = 0; i < n; i++) {
        char c = name[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// The keywords and variable names that begin with word. A variable named
// like a keyword (a function's result) is offered as the keyword.
void complete_word(void* context, const std::string& word, std::vector<std::string>& out) {
    Interpreter& in = *static_cast<Interpreter*>(context);
    for_each_keyword([&](const std::string& k) {
        if (k.compare(0, word.size(), word) == 0) out.push_back(k);
    });
    in.vars.for_each_name([&](std::string_view name) {
        if (name.size() < word.size() || std::memcmp(name.data(), word.data(), word.size()) != 0)
            return;
        if (!plain_name(name.data(), name.size())) return;
        bool keyword = false;
        for_each_keyword([&](const std::string& k) {
            size_t n = k.size() - (k.back() == ' ' ? 1 : 0);
            if (n == name.size() && std::memcmp(k.data(), name.data(), n) == 0) keyword = true;
        });
        if (!keyword) out.emplace_back(name);
    });
}

}  // namespace

bool on_terminal(const Interpreter& in) {
    return in.out.to_terminal() && !in.console.memory_input() && ::isatty(0) == 1;
}

void start_prompt(Interpreter& in) {
    in.at_prompt = true;
    catch_interrupts(true);
    if (LineEditor* e = in.console.use_line_editor(in.out)) {
        e->set_history_file(default_history_file());
        e->set_completer(complete_word, &in);
    }
    in.out.write("rill ");
    in.out.write(VERSION);
    in.out.write(
        " - type an expression such as 1+2, or a statement; end or Ctrl-D quits; --help for "
        "more\n");
    in.out.end_of_line();
}

void start_script_input(Interpreter& in) { in.console.use_line_editor(in.out); }

void leave_prompt(Interpreter& in) {
    in.calculator = false;
    if (!in.at_prompt) return;
    in.at_prompt = false;
    catch_interrupts(false);
    if (LineEditor* e = in.console.line_editor()) {
        e->set_history_file(std::string());
        e->set_completer(nullptr, nullptr);
    }
}

void back_to_prompt(Interpreter& in) {
    take_interrupt();
    if (!in.at_prompt) return;
    in.call_stack.clear();
    // The prompt reads whole lines: a calculator left spinning in poll mode
    // (system.io.inputblock=0 typed at it) reads them again.
    in.inputblock_cell = in.vars.set_number("system.io.inputblock", 1);
    in.out.write("\n");
    in.out.end_of_line();
    in.pc = calculator_prompt_position();
}

void end_prompt(Interpreter& in) {
    // Only the end of input leaves the prompt's line unfinished: the line
    // end of a typed line (end) is on the terminal already. Into a pipe or
    // a file the bytes stay as they are.
    if (!in.calculator || !in.console.at_end() || !in.out.to_terminal()) return;
    size_t n = 0;
    bool overflowing = false;
    in.out.flush();
    in.out.line_tail(n, overflowing);
    if (n > 0 || overflowing) in.out.write("\n");
    in.out.flush();
}

}  // namespace rill
