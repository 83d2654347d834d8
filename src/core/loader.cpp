#include "core/loader.hpp"

#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/handlers.hpp"
#include "core/interpreter.hpp"
#include "core/prompt.hpp"
#include "core/run_loop.hpp"
#include "expr/expression.hpp"
#include "platform/encoding.hpp"
#include "platform/file_names.hpp"
#include "platform/text_file.hpp"
#include "tools/position_map.hpp"

namespace rill {

namespace {


void print_message(Interpreter& in, const char* what, const char* name) {
    if (in.load_watch != nullptr) {
        in.load_watch->problem(in.import_place, what, name);
        return;
    }
    in.out.write(what);
    in.out.write(" : ");
    in.out.write(name);
    in.out.write("\n");
    in.out.end_of_line();
}

// A message about a script file, on standard error.
void warn(const std::string& text) {
    ssize_t ignored = ::write(2, text.data(), text.size());
    (void)ignored;
}

// The text of one script file as the interpreter holds it. A file is UTF-8
// when the outside is, or, with no encoding named, when it begins with a
// byte-order mark; its pieces are converted to Shift-JIS and a character
// that does not convert refuses the file. Other files are used byte for
// byte; with no encoding named they are watched for UTF-8 text.
class SourceText {
public:
    explicit SourceText(const TextEdges& edges) : utf8_(edges.utf8), detect_(edges.detect) {}

    // The piece of n bytes at raw, converted into out (cap bytes) when the
    // file is UTF-8; first: it is the file's first piece.
    const char* inside(char* raw, size_t n, bool first, char* out, size_t cap) {
        if (first && starts_with_bom(raw, n) && (utf8_ || detect_)) {
            utf8_ = true;
            raw += 3;
            n -= 3;
        }
        if (!utf8_) {
            if (detect_) check_.feed(raw, n);
            return raw;
        }
        open_converters();  // without them, the bytes pass as they are
        BufferSink sink(out, cap - 1);
        decoder_.convert(raw, n, sink);
        // A line is whole at its line feed: what is cut there is broken.
        if (n > 0 && raw[n - 1] == '\n') decoder_.finish(sink);
        out[sink.used()] = 0;
        return out;
    }
    // The end of the file: a character it cut off is broken.
    void end() {
        char none[8];
        BufferSink sink(none, sizeof none);
        decoder_.finish(sink);
    }
    bool refused() const { return decoder_.flaw().kind != Flaw::NONE; }
    // The pieces are UTF-8 (a byte-order mark tells it only once the first
    // piece is read).
    bool converted() const { return utf8_; }
    const Flaw& flaw() const { return decoder_.flaw(); }
    bool looks_utf8() const { return !utf8_ && detect_ && check_.looks_utf8(); }

private:
    bool utf8_;
    bool detect_;
    TextConverter decoder_{Direction::FROM_UTF8};
    Utf8Check check_;
};

// Refuses a UTF-8 script at the first place that has no Shift-JIS form,
// naming the file, the line and what is there.
void refuse(Interpreter& in, const char* file, int line, const Flaw& flaw) {
    in.out.flush();
    std::string text = std::string(file) + ":" + std::to_string(line) + ": ";
    char hex[16];
    if (flaw.kind == Flaw::NO_FORM) {
        char utf8[4];
        std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(flaw.code_point));
        text += '"';
        text.append(utf8, utf8_encode(flaw.code_point, utf8));
        text += "\" (";
        text += hex;
        text += ") has no Shift-JIS form\n";
    } else {
        std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(flaw.byte));
        text += "the byte ";
        text += hex;
        text += " is not UTF-8 text\n";
    }
    warn(text);
}

// A UTF-8 script refused: nothing of a program is run half converted, so
// a load statement leaves an empty program.
int refuse_file(Interpreter& in, std::FILE* f, const char* file, int line, const Flaw& flaw) {
    refuse(in, file, line, flaw);
    std::fclose(f);
    in.lines.clear();
    in.lines.append_line("", 0);
    return -1;
}

// A file read only in part: nothing of the program is kept, so a load
// statement leaves an empty program, as for a file that cannot be opened.
int read_in_part(Interpreter& in, std::FILE* f, const char* what, const char* path) {
    std::fclose(f);
    print_message(in, what, path);  // it may name the importing line
    in.lines.clear();
    in.lines.append_line("", 0);
    return -1;
}

// The loader met an unterminated string at a place: the place is kept for
// a report that names it (the last, as system.err keeps the last message),
// and a watch hears of every one.
void note_load_error(Interpreter& in, SourcePlace at) {
    in.load_error_place = at;
    if (in.load_watch != nullptr) in.load_watch->problem(at, "unterminated string", "");
}

}  // namespace

int load_file(Interpreter& in, const char* path, int depth, const char* outside_path) {
    if (depth >= MAX_IMPORT_DEPTH) {
        print_message(in, "import too deep", path);
        return -1;
    }
    // The fuzzing sandbox opens plain names inside its own directory only.
    std::string confined;
    if (!in.sandbox.file_root.empty()) {
        if (std::strchr(path, '/') == nullptr) confined = in.sandbox.file_root + "/" + path;
    }
    std::FILE* f = nullptr;
    in.out.flush();  // a script may load what it printed into a file
    char outside[PATH_MAX + 1];
    // A name that cannot be carried to a UTF-8 outside exactly opens nothing;
    // one that does not exist as written is tried as a Windows name.
    const char* name_outside = nullptr;
    if (in.sandbox.file_root.empty())
        name_outside = outside_path != nullptr ? outside_path
                                               : find_file_name(in.edges, path, NameUse::READ, outside, sizeof outside);
    else if (!confined.empty())
        name_outside = outside_name(in.edges, confined.c_str(), outside, sizeof outside);
    const std::string* held = nullptr;
    if (in.sandbox.memory_files != nullptr && name_outside != nullptr) {
        auto it = in.sandbox.memory_files->find(name_outside);
        if (it != in.sandbox.memory_files->end()) held = &it->second;
    }
    if (held != nullptr)
        f = held->empty() ? std::fopen("/dev/null", "rb")
                          : fmemopen(const_cast<char*>(held->data()), held->size(), "rb");
    else if (name_outside != nullptr)
        f = std::fopen(name_outside, "rb");
    if (f == nullptr) {
        print_message(in, "file open error", path);
        return -1;
    }
    constexpr size_t RAW = 8192;  // 8191 bytes and the terminator
    std::string raw(RAW, '\0');
    // A UTF-8 script is converted piece by piece: a piece grows by at most
    // the kept part of a character cut by the end of the one before.
    std::string converted(RAW + 4, '\0');
    SourceText source(in.edges);
    TextBuffer cleaned;
    std::string joined;
    int counter = 0;
    // Each line keeps its file and the physical line its statement began on.
    SourcePlace place{in.lines.add_file(path), 0};
    bool continued = false;
    // A watch may want to know where each byte of a statement came from.
    PositionMap* map = in.load_watch != nullptr ? in.load_watch->positions() : nullptr;
    std::vector<uint32_t> origin(map != nullptr ? MAX_TEXT + 1 : 0);
    int64_t bytes = 0;
    TextReader reader(f);
    // A Shift-JIS character is never cut in two between pieces; a UTF-8
    // one is put together again by the conversion.
    for (size_t got; (got = reader.read_piece(raw.data(), RAW - 1, !source.converted())) > 0;) {
        counter++;
        bytes += static_cast<int64_t>(got);
        // An endless source (/dev/zero) or a runaway file.
        if (bytes > in.file_limits.bytes || counter > in.file_limits.lines)
            return read_in_part(in, f, "file too large", path);
        const char* text = source.inside(raw.data(), got, counter == 1, converted.data(), converted.size());
        if (source.refused()) return refuse_file(in, f, name_outside, counter, source.flaw());
        if (counter == 1 && text[0] == '#' && text[1] == '!') continue;
        if (!continued) place.line = counter;
        unsigned errors = in.error_count;
        clean_line(in, cleaned.data, text, map != nullptr ? origin.data() : nullptr);
        if (in.error_count != errors) note_load_error(in, SourcePlace{place.file, counter});
        uint32_t stop = map != nullptr ? origin[std::strlen(cleaned.data)] : 0;
        trim_blanks(cleaned.data);
        continued = ends_with_backslash(cleaned.data);
        if (continued) cleaned.data[std::strlen(cleaned.data) - 1] = 0;
        if (map != nullptr) map->piece(place.file, counter, text, std::strlen(cleaned.data), origin.data(), stop);
        if (continued) {
            if (joined.size() < static_cast<size_t>(MAX_TEXT)) joined.append(cleaned.data);
            continue;
        }
        if (joined.size() < static_cast<size_t>(MAX_TEXT)) joined.append(cleaned.data);
        copy_text(cleaned.data, joined.c_str());
        joined.clear();
        if (cleaned.data[0] == 0) {
            if (map != nullptr) map->drop();
            continue;
        }
        if (std::strncmp(cleaned.data, "import ", 7) != 0) {
            in.lines.append_line(cleaned.data, counter, place);
            if (map != nullptr) map->statement(in.lines.size() - 1);
            continue;
        }
        if (map != nullptr) map->drop();
        std::string name = cleaned.data + 7;
        if (!name.empty() && (name[0] == '"' || name[0] == '<')) {
            name.erase(0, 1);
            if (!name.empty()) name.pop_back();
        }
        in.import_place = place;
        int r = load_file(in, name.c_str(), depth + 1);
        in.import_place = SourcePlace{};
        if (r != 0) {
            std::fclose(f);
            return -1;
        }
    }
    // A read that failed (a directory, an I/O error) is not the file's end.
    if (reader.failed()) return read_in_part(in, f, "file open error", path);
    // A last line without its line feed may end in the middle of a character.
    source.end();
    if (source.refused()) return refuse_file(in, f, name_outside, counter, source.flaw());
    std::fclose(f);
    if (source.looks_utf8() && !in.edges.warned) {
        in.edges.warned = true;
        warn(std::string("rill: ") + name_outside +
             " is UTF-8 text; it runs as Shift-JIS bytes (--encoding=utf-8 converts it)\n");
    }
    return 0;
}

int load_program(Interpreter& in, const char* path, const char* outside_path) {
    // A program loaded in place of the calculator is a script.
    leave_prompt(in);
    reset_program(in);
    int r = load_file(in, path, 0, outside_path);
    in.lines.append_end_marker();
    return r;
}

int handle_load(Interpreter& in, LineHalf& h) {
    if (!keyword_at(*h.row, h.line)) return NOT_MINE;
    h.line[keyword_length(h)] = '=';
    evaluate_assignment(in, h.line, false);
    TextBuffer path;
    copy_text(path.data, in.vars.get_text(keyword(h)));
    const char* p = path.data;
    if (*p == STRING_MARK) p++;
    // The line goes with its program: a report after it names it from here.
    in.replaced_file = in.lines.file_name(in.lines.place(in.current_position).file);
    in.replaced_line = in.lines.place(in.current_position).line;
    load_program(in, p);
    in.current_position = 0;
    register_labels(in);
    in.pc = 1;
    return ACCEPTED;
}

}  // namespace rill
