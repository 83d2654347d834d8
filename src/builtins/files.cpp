// The file functions: fread reads a text file into an array, one element a
// line; fwrite writes elements of an array to a file, each line ended by
// the bytes 0x0D 0x0A. Neither raises an error: the result variable holds
// the outcome, -1 when the file cannot be opened, read or written.
#include <limits.h>

#include <cstdio>
#include <cstring>

#include "builtins/support.hpp"
#include "platform/encoding.hpp"
#include "platform/text_file.hpp"

namespace rill {

namespace {

// The most bytes one read of a line takes; a longer line is read as more
// than one piece, each stored as an element of its own.
constexpr size_t LINE_PIECE = 8190;

// Opens a file named by a script. Gives nullptr when files are switched
// off, or, in a sandbox with a file root, for a name that is not a plain
// file name (those are opened inside the root). path is a work buffer for
// the confined name.
std::FILE* open_script_file(Interpreter& in, const char* name, const char* mode, char* path) {
    if (in.sandbox.disable_files || name[0] == 0) return nullptr;
    // The file may be where standard output goes: what was printed is there.
    in.out.flush();
    char outside[PATH_MAX + 1];
    if (in.sandbox.file_root.empty()) return std::fopen(outside_text(in.edges, name, outside, sizeof outside), mode);
    if (std::strchr(name, '/') != nullptr) return nullptr;
    int n = std::snprintf(path, TEXT_BUFFER_SIZE, "%s/%s", in.sandbox.file_root.c_str(), name);
    if (n < 0 || n >= TEXT_BUFFER_SIZE) return nullptr;
    return std::fopen(outside_text(in.edges, path, outside, sizeof outside), mode);
}

// Converted bytes written to a file; a failed write is remembered.
struct FileSink final : ByteSink {
    std::FILE* f;
    bool failed = false;
    explicit FileSink(std::FILE* file) : f(file) {}
    void put(const char* bytes, size_t n) override {
        if (std::fwrite(bytes, 1, n, f) != n) failed = true;
    }
};

// Reads the next piece of a line of a UTF-8 file into buf (LINE_PIECE + 4
// bytes), converted to Shift-JIS: a character cut by the end of a piece is
// completed by the next one, a byte-order mark at the start is skipped.
// Gives the bytes of the converted piece, 0 at the end of the file.
size_t read_converted_piece(std::FILE* f, TextConverter& decoder, bool first, char* buf);



// The characters of a piece: up to its first carriage return or line
// feed (or a zero byte, which would end the text anyway).
size_t line_length(const char* piece, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (piece[i] == '\r' || piece[i] == '\n' || piece[i] == 0) return i;
    return n;
}

// The file name argument: the characters of the value of keyword, a
// number taken as its "%.13g" text.
const char* file_name(Interpreter& in, const char* keyword, char* buf) {
    value_as_string(in, keyword, buf);
    return first_dropped(buf);
}

size_t read_converted_piece(std::FILE* f, TextConverter& decoder, bool first, char* buf) {
    char raw[LINE_PIECE + 1];
    for (;;) {
        size_t n = read_text_piece(f, raw, LINE_PIECE);
        const char* p = raw;
        if (first && starts_with_bom(raw, n)) {
            p += 3;
            n -= 3;
            first = false;
        }
        // A piece is whole at its line feed and at the end of the file.
        bool whole = n == 0 || raw[n - 1] == '\n';
        if (!whole) {
            int c = std::getc(f);
            if (c == EOF)
                whole = true;
            else
                std::ungetc(c, f);
        }
        BufferSink sink(buf, LINE_PIECE + 3);
        decoder.convert(p, n, sink);
        if (whole) decoder.finish(sink);
        buf[sink.used()] = 0;
        // A file that held only its mark, or a piece that only began a
        // character, gives no line yet.
        if (sink.used() > 0 || std::feof(f) || std::ferror(f)) return sink.used();
    }
}

}  // namespace

// fread ARRAY,FILE: elements 1..n of ARRAY become the lines of FILE and
// fread holds n. No array end marker is written; the element after the
// last line keeps whatever it held.
int handle_fread(Interpreter& in, LineHalf& h) {
    if (!recognised(h, "fread ")) return NOT_MINE;
    char* pieces[2];
    if (split_arguments(in, h, 5, pieces, 2) < 2) {
        missing_arguments(in, "fread");
        return accept(h);
    }
    char* array = in.work_a.data;
    rewrite_indexes(in, array, pieces[0]);
    evaluate_argument(in, h, "fread", pieces[1], FLAG_SIMPLE_1);
    char* element = in.work_b.data;
    char* line = in.work_c.data;
    std::FILE* f = open_script_file(in, file_name(in, "fread", element), "rb", line);
    if (f == nullptr) {
        in.vars.set_number("fread", 5, -1.0);
        return accept(h);
    }
    // The element text is STRING_MARK followed by the piece read after it.
    line[0] = STRING_MARK;
    long long count = 0;
    TextConverter decoder(Direction::FROM_UTF8);
    for (size_t n; (n = in.edges.utf8 ? read_converted_piece(f, decoder, count == 0, line + 1)
                                      : read_text_piece(f, line + 1, LINE_PIECE)) > 0;) {
        size_t len = line_length(line + 1, n);
        line[1 + len] = 0;
        size_t name_len = element_name(element, TEXT_BUFFER_SIZE, array, ++count);
        in.vars.set_string(element, name_len, line, 1 + len);
    }
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    in.vars.set_number("fread", 5, failed ? -1 : static_cast<double>(count));
    return accept(h);
}

// fwrite ARRAY,FILE,COUNT: FILE is created (or emptied) and receives
// elements 1..COUNT of ARRAY, each followed by 0x0D 0x0A; a missing element
// is an empty line, a number its "%.13g" text. fwrite holds 0, or -1 when
// the file cannot be opened or a write or the close fails.
int handle_fwrite(Interpreter& in, LineHalf& h) {
    if (!recognised(h, "fwrite ")) return NOT_MINE;
    char* pieces[3];
    if (split_arguments(in, h, 6, pieces, 3) < 3) {
        missing_arguments(in, "fwrite");
        return accept(h);
    }
    char* array = in.work_a.data;
    rewrite_indexes(in, array, pieces[0]);
    evaluate_argument(in, h, "fwrite", pieces[2], FLAG_SIMPLE_2);
    int count = value_as_int(in, "fwrite");
    evaluate_argument(in, h, "fwrite", pieces[1], FLAG_SIMPLE_1);
    char* element = in.work_b.data;
    std::FILE* f = open_script_file(in, file_name(in, "fwrite", element), "wb", in.work_c.data);
    if (f == nullptr) {
        in.vars.set_number("fwrite", 6, -1.0);
        return accept(h);
    }
    bool failed = false;
    TextConverter encoder(Direction::TO_UTF8);
    FileSink sink(f);
    for (long long i = 1; i <= count && !failed; i++) {
        element_name(element, TEXT_BUFFER_SIZE, array, i);
        const char* chars = marker_aware(in.vars.get_text(element));
        size_t n = std::strlen(chars);
        if (in.edges.utf8) {
            encoder.convert(chars, n, sink);
            encoder.finish(sink);
            failed = sink.failed;
        } else {
            failed = std::fwrite(chars, 1, n, f) != n;
        }
        failed = failed || std::fwrite("\r\n", 1, 2, f) != 2;
    }
    if (std::fclose(f) != 0) failed = true;
    in.vars.set_number("fwrite", 6, failed ? -1.0 : 0.0);
    return accept(h);
}

}  // namespace rill
