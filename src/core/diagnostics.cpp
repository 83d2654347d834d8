#include "core/diagnostics.hpp"

#include <cstdio>
#include <cstring>

#include "core/error_words.hpp"
#include "state/interpreter.hpp"
#include "platform/encoding.hpp"
#include "platform/error_stream.hpp"

namespace rill {

namespace {

void append_number(std::string& out, long long n) {
    char num[24];
    int k = std::snprintf(num, sizeof num, "%lld", n);
    if (k > 0) out.append(num, static_cast<size_t>(k));
}

// The message without the line end a raw line brings with it.
void append_without_line_end(std::string& out, const char* text) {
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) n--;
    out.append(text, n);
}

void finish(Interpreter& in, std::string& s) {
    s.push_back('\n');
    write_message(in, s);
}

// The report of an unterminated string the loader met: the message is the
// raw line itself, shown as the source.
void loading_report(Interpreter& in, const char* message) {
    std::string& s = in.message_work;
    s.clear();
    append_place(in, in.load_error_place, s);
    s.append("unterminated string (");
    append_without_line_end(s, message);
    s.push_back(')');
    finish(in, s);
}

// An error met while a program was loaded and its labels registered, named
// by its line: the pre-scan comes last, so its message is the one pending.
// False when neither left a place.
bool report_new_program_error(Interpreter& in, const char* message) {
    int32_t k = in.prescan_error_position;
    if (k > 0 && in.lines.valid(k)) {
        std::string& s = in.message_work;
        s.clear();
        append_place(in, in.lines.place(k), s);
        append_without_line_end(s, message);
        s.append(" (");
        s.append(in.lines.text(k));
        s.push_back(')');
        finish(in, s);
        return true;
    }
    if (in.load_error_place.line == 0) return false;
    loading_report(in, message);
    return true;
}

}  // namespace

void write_message(Interpreter& in, const std::string& text) {
    in.out.flush();
    if (!in.messages_utf8) {
        write_error_stream(text.data(), text.size());
        return;
    }
    // A two-byte character becomes at most three bytes, a one-byte one at
    // most three (half-width katakana).
    std::string& out = in.message_outside;
    out.resize(3 * text.size() + 1);
    size_t n = convert_text(Direction::TO_UTF8, text.data(), text.size(), out.data(), out.size());
    write_error_stream(out.data(), n);
}

void append_place(const Interpreter& in, SourcePlace at, std::string& out) {
    out.append(in.lines.file_name(at.file));
    out.push_back(':');
    append_number(out, at.line);
    out.append(": ");
}

void trace_line(Interpreter& in, int32_t position) {
    std::string& s = in.message_work;
    s.clear();
    append_place(in, in.lines.place(position), s);
    s.append(in.lines.at(position).text);
    finish(in, s);
}

void report_error_at_place(Interpreter& in, const char* message, const char* statement) {
    std::string& s = in.message_work;
    s.clear();
    if (in.current_position > 0 && in.lines.valid(in.current_position)) {
        append_place(in, in.lines.place(in.current_position), s);
    } else if (report_new_program_error(in, message)) {
        return;
    } else {
        s.append(in.replaced_file);
        s.push_back(':');
        append_number(s, in.replaced_line);
        s.append(": ");
    }
    append_without_line_end(s, message);
    // What went wrong in words, after the language's code.
    std::string words = error_words(in, message, statement);
    if (!words.empty()) {
        s.append(": ");
        s.append(words);
    }
    s.append(" (");
    s.append(statement);
    s.push_back(')');
    finish(in, s);
}

void report_pending_at_place(Interpreter& in, const char* message) {
    if (report_new_program_error(in, message)) return;
    std::string& s = in.message_work;
    s.assign("rill: ");
    append_without_line_end(s, message);
    finish(in, s);
}

}  // namespace rill
