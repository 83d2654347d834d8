/*
 * Holds one pending error in the interpreter and turns it into a report after the line that raised
 * it. raise_error prints nothing: it stores the message in system.err, sets the flag and counts.
 * report_error then picks the form of the report from system.err.output, moves the message to
 * system.err.msg and empties system.err. A second error raised before the report replaces the
 * first message, though both are counted.
 */
#include "state/errors.hpp"

#include <cstdio>
#include <string>

#include "core/diagnostics.hpp"
#include "core/error_words.hpp"
#include "state/interpreter.hpp"

namespace rill {

void raise_error(Interpreter& in, const char* message) { raise_error(in, message, ErrorCause::NONE); }

void raise_error(Interpreter& in, const char* message, ErrorCause cause) {
    in.vars.set_string("system.err", message);
    in.error_flag = 1;
    // Must change on every raise: the loader compares the count before and after clean_line to
    // learn whether that line failed.
    in.error_count++;
    in.error_cause = static_cast<uint8_t>(cause);
}

static bool text_is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// At the calculator's prompt on a terminal the short report goes on with
// the message and its words, so that a typo can be understood; the line
// end of a raw line's message is left out.
static void explain(Interpreter& in, const char* message, const char* statement) {
    size_t n = std::strlen(message);
    while (n > 0 && (message[n - 1] == '\n' || message[n - 1] == '\r')) n--;
    // A message made of line ends alone adds nothing, and the report stays a bare ERROR.
    if (n == 0) return;
    in.out.put(' ');
    in.out.write(message, n);
    std::string words = error_words(in, message, statement);
    if (words.empty()) return;
    in.out.write(": ");
    in.out.write(words.c_str());
}

bool report_error(Interpreter& in, int source_line, const char* statement) {
    in.error_flag = 0;
    VariableTable& v = in.vars;
    // A mode other than 1, 2 or 3 prints nothing, but the variables below are still updated.
    const char* mode = v.get_text("system.err.output");
    const bool full = std::strcmp(mode, "1") == 0;
    const bool brief = std::strcmp(mode, "2") == 0;
    if (full) {
        in.full_reports++;
        char num[24];
        std::snprintf(num, sizeof num, "%d", source_line);
        in.out.write("ERROR line:");
        in.out.write(num);
        in.out.write("\tmsg:");
        in.out.write(v.get_text("system.err"));
        in.out.write("\tsource:");
        in.out.write(statement);
        in.out.write("\n");
        in.out.end_of_line();
    } else if (brief) {
        in.out.write("ERROR");
        if (in.at_prompt) explain(in, v.get_text("system.err"), statement);
        in.out.write("\n");
        in.out.end_of_line();
    } else if (std::strcmp(mode, "3") == 0) {
        report_error_at_place(in, v.get_text("system.err"), statement);
    }
    v.set_number("system.err.line", source_line);
    // The message may live in a buffer the next store reuses: copy it first.
    std::string message = v.get_text("system.err");
    v.set_string("system.err.msg", message.c_str());
    v.set_string("system.err", "");
    // Only the exact text "0" lets the script go on; an empty text stops it too.
    return text_is(v.get_text("system.err.exit"), "0");
}

void report_pending_error(Interpreter& in) {
    std::string message = in.vars.get_text("system.err");
    if (std::strcmp(in.vars.get_text("system.err.output"), "3") == 0) {
        report_pending_at_place(in, message.c_str());
    } else {
        in.out.write("ERR line:");
        in.out.write(message.c_str());
        in.out.write("\n");
        in.out.end_of_line();
    }
    // Unlike report_error, this leaves system.err and the error flag as they were.
    in.vars.set_string("system.err.msg", message.c_str());
}

void stop_run_failed(Interpreter& in) {
    in.stop_requested = true;
    in.run_failed = true;
}

}  // namespace rill
