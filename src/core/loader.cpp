#include "core/loader.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "state/errors.hpp"
#include "state/handlers.hpp"
#include "state/interpreter.hpp"
#include "core/prompt.hpp"
#include "core/run_loop.hpp"
#include "expr/expression.hpp"
#include "platform/cp932.hpp"
#include "platform/encoding.hpp"
#include "platform/file_names.hpp"
#include "platform/text_file.hpp"
#include "core/position_map.hpp"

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

// The text of one script file as the interpreter holds it: its bytes, or,
// for a file read as UTF-8, its pieces converted to Shift-JIS. The file was
// judged before: what does not convert lies in comments, which the line
// cleaner drops.
class SourceText {
public:
    explicit SourceText(bool utf8) : utf8_(utf8) {}

    // The piece of n bytes at raw, converted into out (cap bytes) when the
    // file is UTF-8; line_ended: the piece ended its line.
    const char* inside(char* raw, size_t n, bool line_ended, char* out, size_t cap) {
        if (!utf8_) return raw;
        open_converters();  // without them, the bytes pass as they are
        BufferSink sink(out, cap - 1);
        decoder_.convert(raw, n, sink);
        // A line is whole at its line end: what is cut there is broken.
        if (line_ended) decoder_.finish(sink);
        out[sink.used()] = 0;
        return out;
    }
    // The pieces are UTF-8.
    bool converted() const { return utf8_; }

private:
    bool utf8_;
    TextConverter decoder_{Direction::FROM_UTF8};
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

// A source that cannot be read twice (a pipe, a FIFO) is read whole into
// held and read again from there, since a file is judged before it loads.
// -1 when the source fails or is too large (f is closed, the message
// given), else 0.
int hold_unseekable(Interpreter& in, std::FILE*& f, std::string& held, const char* path) {
    if (::lseek(::fileno(f), 0, SEEK_CUR) >= 0) return 0;
    char block[65536];
    for (size_t got; (got = std::fread(block, 1, sizeof block, f)) > 0;) {
        if (held.size() + got > static_cast<size_t>(in.file_limits.bytes))
            return read_in_part(in, f, "file too large", path);
        held.append(block, got);
    }
    if (std::ferror(f)) return read_in_part(in, f, "file open error", path);
    if (held.empty()) return 0;  // at its end already, and read again as empty
    std::FILE* copy = ::fmemopen(held.data(), held.size(), "rb");
    if (copy == nullptr) return read_in_part(in, f, "file open error", path);
    std::fclose(f);
    f = copy;
    return 0;
}

// How a file is read, judged on its bytes before it loads.
struct Reading {
    bool utf8 = false;       // converted from UTF-8
    bool mark = false;       // it begins with a byte-order mark, left out
    bool warn_utf8 = false;  // UTF-8 text that runs as its bytes
};

// Reads f through once and says how it is read, then rewinds it. With no
// encoding named, a byte-order mark makes a file UTF-8, and so does the
// judge; with UTF-8 named, every file is UTF-8; a UTF-8 file that does not
// convert is refused. -1 when the file cannot be read to its end or is
// refused (f is closed, the message given).
int judge_file(Interpreter& in, std::FILE* f, const char* path, const char* name_outside, std::string& raw,
               Reading& r) {
    const bool named_utf8 = in.edges.utf8 && !in.edges.detect;
    if (!named_utf8 && !in.edges.detect) return 0;  // Shift-JIS named: bytes
    ScriptJudge judge;
    int counter = 0;
    int64_t bytes = 0;
    TextReader reader(f);
    // Pieces as a UTF-8 file is read: what is learnt of them counts only
    // for a file read so.
    for (size_t got; (got = reader.read_piece(raw.data(), raw.size() - 1, false)) > 0;) {
        counter++;
        bytes += static_cast<int64_t>(got);
        if (bytes > in.file_limits.bytes || counter > in.file_limits.lines)
            return read_in_part(in, f, "file too large", path);
        const char* piece = raw.data();
        if (counter == 1 && starts_with_bom(piece, got)) {
            r.mark = true;
            piece += 3;
            got -= 3;
        }
        judge.feed(piece, got, counter);
        // A character the line end cut off is broken: the next line never
        // completes it.
        if (reader.ended_line()) judge.end(counter);
        // A byte that is not UTF-8 settles it, as does, for a file that
        // must be UTF-8, a character without a Shift-JIS form.
        Flaw::Kind k = judge.refusal().kind;
        if (k == Flaw::INVALID || (k != Flaw::NONE && (named_utf8 || r.mark))) break;
    }
    if (reader.failed()) return read_in_part(in, f, "file open error", path);
    judge.end(counter);
    r.utf8 = named_utf8 || r.mark || judge.reads_as_utf8();
    r.warn_utf8 = !r.utf8 && judge.utf8_text();
    if (r.utf8 && judge.refusal().kind != Flaw::NONE)
        return refuse_file(in, f, name_outside, judge.refusal_line(), judge.refusal());
    std::rewind(f);
    return 0;
}

// The loader met an unterminated string at a place: the place is kept for
// a report that names it (the last, as system.err keeps the last message),
// and a watch hears of every one.
void note_load_error(Interpreter& in, SourcePlace at) {
    in.load_error_place = at;
    if (in.load_watch != nullptr) in.load_watch->problem(at, "unterminated string", "");
}

}  // namespace

void ScriptJudge::feed(const char* piece, size_t n, int line) {
    guess_.feed(piece, n);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(piece);
    const unsigned char* end = p + n;
    // Each read is a line of its own to the cleaner; a first line that
    // begins with #! is left out whole.
    place_ = line == 1 && n >= 2 && p[0] == '#' && p[1] == '!' ? Place::DROPPED : Place::STATEMENT;
    if (tail_n_ > 0) {
        // The character the last piece cut off, completed from this one.
        unsigned char want = tail_[0] >= 0xF0 ? 4 : tail_[0] >= 0xE0 ? 3 : 2;
        while (tail_n_ < want && p < end && *p >= 0x80 && *p <= 0xBF) tail_[tail_n_++] = *p++;
        uint32_t c = 0;
        int k = utf8_sequence(tail_, tail_n_, c);
        if (k < 0 && p == end) return;
        tail_n_ = 0;
        if (k > 0)
            character(c, line);
        else
            refuse(Flaw{Flaw::INVALID, 0, tail_[0]}, line);
    }
    while (p < end) {
        if (*p < 0x80) {
            cleaner_sees(*p++);
            continue;
        }
        non_ascii_ = true;
        uint32_t c = 0;
        int k = utf8_sequence(p, static_cast<size_t>(end - p), c);
        if (k < 0) {
            // Cut off by the end of a full piece: the next one completes it.
            tail_n_ = static_cast<uint8_t>(end - p);
            std::memcpy(tail_, p, tail_n_);
            return;
        }
        if (k == 0) {
            refuse(Flaw{Flaw::INVALID, 0, *p}, line);
            cleaner_sees(static_cast<unsigned char>(NO_FORM_BYTE));  // the converter's replacement
            p++;
            continue;
        }
        character(c, line);
        p += k;
    }
}

void ScriptJudge::end(int line) {
    if (tail_n_ > 0) refuse(Flaw{Flaw::INVALID, 0, tail_[0]}, line);
    tail_n_ = 0;
}

void ScriptJudge::character(uint32_t c, int line) {
    bool kept = place_ != Place::DROPPED;
    uint32_t form = cp932::form_of(c);
    if (form == cp932::NO_FORM) {
        if (kept) refuse(Flaw{Flaw::NO_FORM, c, 0}, line);
        cleaner_sees(static_cast<unsigned char>(NO_FORM_BYTE));
        return;
    }
    if (kept) kept_non_ascii_ = true;
    if (form == cp932::LEFT_OUT) return;
    if (form >= 0x100) cleaner_sees(static_cast<unsigned char>(form >> 8));
    cleaner_sees(static_cast<unsigned char>(form & 0xFF));
}

// One byte of the converted text, as the line cleaner steps over it: a
// quote opens and closes a string, in which a backslash or a lead byte
// protects the byte after it; outside strings, a single quote begins a
// comment and a line end ends the line; a zero byte ends the text.
void ScriptJudge::cleaner_sees(unsigned char b) {
    if (b == 0) {
        place_ = Place::DROPPED;
        return;
    }
    switch (place_) {
        case Place::STATEMENT:
            if (b == '"')
                place_ = Place::QUOTED;
            else if (b == '\'' || b == '\r' || b == '\n' || b == 0xFF)
                place_ = Place::DROPPED;
            break;
        case Place::QUOTED:
            if (b == '"')
                place_ = Place::STATEMENT;
            else if (b == '\\' || is_lead_byte(b))
                place_ = Place::PROTECTED;
            break;
        case Place::PROTECTED: place_ = Place::QUOTED; break;
        case Place::DROPPED: break;
    }
}

void ScriptJudge::refuse(const Flaw& f, int line) {
    if (f.kind == Flaw::INVALID) valid_ = false;
    if (refusal_.kind != Flaw::NONE) return;
    refusal_ = f;
    refusal_line_ = line;
}

void use_utf8_edges(Interpreter& in) {
    open_converters();
    in.out.flush();
    in.edges.utf8 = true;
    in.out.convert_to_utf8(true);
    in.console.convert_from_utf8(true);
    in.messages_utf8 = true;
}

// A regular file opened for reading, or nullptr: the name is opened
// without waiting (a FIFO with no writer) and without taking a terminal,
// and judged by its descriptor.
static std::FILE* open_regular(const char* name) {
    int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* f = ::fdopen(fd, "rb");
    if (f == nullptr) ::close(fd);
    return f;
}

int load_file(Interpreter& in, const char* path, int depth, const char* outside_path) {
    if (depth >= MAX_IMPORT_DEPTH) {
        print_message(in, "import too deep", path);
        return -1;
    }
    if (depth > 0 && in.file_limits.imports >= 0 && ++in.file_limits.imports_read > in.file_limits.imports) {
        print_message(in, "too many imports", path);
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
        if (it != in.sandbox.memory_files->end()) held = it->second;
    }
    if (held != nullptr)
        f = held->empty() ? std::fopen("/dev/null", "rb")
                          : fmemopen(const_cast<char*>(held->data()), held->size(), "rb");
    else if (name_outside != nullptr && in.sandbox.regular_files_only)
        f = open_regular(name_outside);
    else if (name_outside != nullptr)
        f = std::fopen(name_outside, "rb");
    if (f == nullptr) {
        print_message(in, "file open error", path);
        return -1;
    }
    constexpr size_t RAW = 8192;  // 8191 bytes and the terminator
    std::string raw(RAW, '\0');
    std::string whole;  // a pipe's bytes, read again from memory
    Reading reading;
    if (hold_unseekable(in, f, whole, path) != 0 || judge_file(in, f, path, name_outside, raw, reading) != 0)
        return -1;
    // The run's own script sets its edges: UTF-8 when it is read as UTF-8.
    std::string inside_name;
    if (depth == 0 && in.edges.first_script) {
        in.edges.first_script = false;
        if (reading.utf8 && !in.edges.utf8) {
            use_utf8_edges(in);
            if (outside_path != nullptr) {
                size_t n = std::strlen(outside_path);
                inside_name.assign(n + 1, '\0');
                inside_name.resize(convert_text(Direction::FROM_UTF8, outside_path, n, inside_name.data(), n + 1));
                path = inside_name.c_str();
            }
        }
    }
    // A UTF-8 script is converted piece by piece: a piece grows by at most
    // the kept part of a character cut by the end of the one before.
    std::string converted(RAW + 4, '\0');
    SourceText source(reading.utf8);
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
        char* piece = raw.data();
        if (counter == 1 && reading.mark) {
            piece += 3;
            got -= 3;
        }
        const char* text = source.inside(piece, got, reader.ended_line(), converted.data(), converted.size());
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
    std::fclose(f);
    if (reading.warn_utf8 && !in.edges.warned) {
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
    in.file_limits.imports_read = 0;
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
