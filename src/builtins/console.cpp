// The console commands: print, output, input, clr, location, sleep, shell.
#include <cmath>
#include <string>

#include "builtins/support.hpp"
#include "platform/encoding.hpp"
#include "platform/process.hpp"

namespace rill {

int handle_print(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    evaluate_single(in, h, true);
    in.out.write(marker_aware(in.vars.get_text(keyword(h))));
    in.out.put('\n');
    in.out.end_of_line();
    return accept(h);
}

int handle_output(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    evaluate_single(in, h, true);
    in.out.write(marker_aware(in.vars.get_text(keyword(h))));
    in.out.end_of_line();
    return accept(h);
}

int handle_clr(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    in.out.write("\x1b[2J");
    return accept(h);
}

int handle_location(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    char* line = h.line;
    const size_t k = keyword_length(h);
    line[k] = '=';
    char* column = in.eval_text.data;
    copy_text(column, line);
    char* comma = std::strchr(line + k + 1, ',');
    if (comma != nullptr) {
        // The row in the line, the column in the copy.
        *comma = 0;
        for (char* p = column + k + 1; p <= column + (comma - line); p++) *p = ' ';
    } else {
        // No comma: the row is the whole argument and the column is empty.
        column[k + 1] = 0;
    }
    remove_spaces(line);
    evaluate_with_bit(in, line, *h.flags, FLAG_SIMPLE_1);
    // The statement text becomes the row's value text: it is what an error
    // report of this line shows.
    copy_text(line, in.vars.get_text(keyword(h)));
    remove_spaces(column);
    evaluate_with_bit(in, column, *h.flags, FLAG_SIMPLE_2);
    in.out.write("\x1b[");
    in.out.write(line);
    in.out.put(';');
    in.out.write(in.vars.get_text(keyword(h)));
    in.out.put('H');
    return accept(h);
}

int handle_sleep(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    evaluate_single(in, h, true);
    double ms = std::trunc(in.vars.get_number(keyword(h)));
    in.out.flush();
    if (!in.sandbox.disable_sleep && ms > 0) sleep_milliseconds(ms > 2147483647.0 ? 2147483647LL : static_cast<int64_t>(ms));
    return accept(h);
}

int handle_shell(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    evaluate_single(in, h, false);
    char* command = in.value_text.data;
    copy_text(command, in.vars.get_text(keyword(h)));
    remove_char(command, '"');
    in.out.flush();
    // The command line as the outside's shell reads it: a Shift-JIS byte
    // becomes at most three UTF-8 bytes.
    std::string outside(in.edges.utf8 ? 3 * std::strlen(command) + 1 : 0, '\0');
    const char* line = outside_text(in.edges, command, outside.data(), outside.size());
    int status = in.sandbox.disable_shell ? -1 : run_command(line);
    in.vars.set_number("system.shell.status", status);
    if (!command_ran(status)) raise_error(in, "ERR", ErrorCause::COMMAND_NOT_RUN);
    return accept(h);
}

namespace {

// The most bytes one input reads.
constexpr size_t INPUT_LINE = 8190;

// A line end, or the byte 0xFF: the end of input in blocking mode, and a
// byte 0xFF read ends a line the same way (it is not stored).
bool ends_input_line(int c) { return c == '\r' || c == '\n' || c == 0xFF; }

}  // namespace

int handle_input(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    char* arg = after_keyword(h);
    remove_spaces(arg);
    char* name = in.name_text.data;
    rewrite_indexes(in, name, arg);
    in.out.flush();
    // At most INPUT_LINE bytes; the byte that ends the read is not stored.
    // A line end directly after a full read is that line's own (the next
    // input does not read an empty line), and a two-byte character that
    // would not fit whole is left to the next input.
    char* buf = in.value_text.data;
    size_t n = 0;
    buf[0] = STRING_MARK;
    bool trail_next = false;  // the byte before began a two-byte character
    for (;;) {
        int c = in.console.read_byte();
        if (n == INPUT_LINE) {
            if (!ends_input_line(c)) in.console.unread_byte(c);
            break;
        }
        if (ends_input_line(c)) break;
        if (trail_next) {
            trail_next = false;
        } else if (is_lead_byte(static_cast<unsigned char>(c))) {
            trail_next = true;
            if (n + 1 == INPUT_LINE) {
                // Its second byte would not fit: the character is left
                // whole to the next input, unless the line ends after the
                // lead byte, which is then the line's last.
                int d = in.console.read_byte();
                if (ends_input_line(d)) {
                    buf[1 + n++] = static_cast<char>(c);
                } else {
                    in.console.unread_byte(d);
                    in.console.unread_byte(c);
                }
                break;
            }
        }
        buf[1 + n++] = static_cast<char>(c);
    }
    buf[1 + n] = 0;
    if (n == 0) {
        // End of input before any byte: from now on system.io.eof tells
        // it from an empty line.
        if (in.console.at_end()) in.vars.set_number("system.io.eof", 1);
        in.vars.set_string(name, "\"");
        return accept(h);
    }
    // A zero byte ends the text, as it would in any text of the language.
    size_t len = std::strlen(buf + 1);
    Variant& v = in.stack.result;
    v.assign_text(buf + 1);
    if (v.kind == KIND_NUMBER)
        in.vars.set_number(name, v.number);
    else
        in.vars.set_string(name, std::strlen(name), buf, len + 1);
    return accept(h);
}

}  // namespace rill
