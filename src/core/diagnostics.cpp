#include "core/diagnostics.hpp"

#include <cstdio>
#include <cstring>

#include "core/interpreter.hpp"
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
    in.out.flush();
    write_error_stream(s.data(), s.size());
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

}  // namespace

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
    } else if (in.load_error_place.line != 0) {
        loading_report(in, message);
        return;
    } else {
        s.append(in.replaced_file);
        s.push_back(':');
        append_number(s, in.replaced_line);
        s.append(": ");
    }
    append_without_line_end(s, message);
    s.append(" (");
    s.append(statement);
    s.push_back(')');
    finish(in, s);
}

void report_pending_at_place(Interpreter& in, const char* message) {
    if (in.load_error_place.line != 0) {
        loading_report(in, message);
        return;
    }
    // An error of the label pre-scan: no line to name.
    std::string& s = in.message_work;
    s.assign("rill: ");
    append_without_line_end(s, message);
    finish(in, s);
}

}  // namespace rill
