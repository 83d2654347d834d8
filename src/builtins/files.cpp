// The file functions: fread reads a text file into an array, one element a
// line; fwrite writes elements of an array to a file, each line ended by
// the bytes 0x0D 0x0A. Neither raises an error: the result variable holds
// the outcome, -1 when the file cannot be opened, read or written.
#include <limits.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/support.hpp"
#include "platform/encoding.hpp"
#include "platform/file_names.hpp"
#include "platform/replace_file.hpp"
#include "platform/text_file.hpp"

namespace rill {

namespace {

// The most bytes one read of a line takes; a longer line is read as more
// than one piece, each stored as an element of its own.
constexpr size_t LINE_PIECE = 8190;

// The name under which a file named by a script is opened: nullptr when
// files are switched off, when the name cannot be carried to a UTF-8
// outside exactly, or, in a sandbox with a file root, for a name
// that is not a plain file name (those are opened inside the root, as
// written). Elsewhere a name that does not exist as written is tried as a
// Windows name (backslashes, letter case) for the use given. path
// is a work buffer for the confined name, outside one of OUTSIDE_NAME
// bytes for the name in the outside's encoding.
constexpr size_t OUTSIDE_NAME = PATH_MAX + 1;
const char* script_file_name(Interpreter& in, const char* name, NameUse use, char* path, char* outside) {
    if (in.sandbox.disable_files || name[0] == 0) return nullptr;
    // The file may be where standard output goes: what was printed is there.
    in.out.flush();
    if (!in.sandbox.file_root.empty()) {
        if (std::strchr(name, '/') != nullptr) return nullptr;
        int n = std::snprintf(path, TEXT_BUFFER_SIZE, "%s/%s", in.sandbox.file_root.c_str(), name);
        if (n < 0 || n >= TEXT_BUFFER_SIZE) return nullptr;
        return outside_name(in.edges, path, outside, OUTSIDE_NAME);
    }
    // Under a UTF-8 outside, a name that cannot be carried there exactly
    // opens nothing: it could only reach another file. A name that does not
    // exist as written is read as a Windows name.
    return find_file_name(in.edges, name, use, outside, OUTSIDE_NAME);
}

// Reads the next piece of a line of a UTF-8 file into buf (LINE_PIECE + 3
// bytes), converted to Shift-JIS and terminated: a character cut by the end
// of a piece is completed by the next one (a piece never grows: each
// character is at most as long in Shift-JIS), a byte-order mark at the
// start is skipped. Gives the bytes of the piece, 0 at the end of the file.
size_t read_converted_piece(TextReader& reader, TextConverter& decoder, bool first, char* buf) {
    char raw[LINE_PIECE + 1];
    for (;;) {
        size_t n = reader.read_piece(raw, LINE_PIECE, false);
        const char* p = raw;
        if (first && starts_with_bom(raw, n)) {
            p += 3;
            n -= 3;
            first = false;
        }
        // A piece is whole at its line end (also one taken after a full
        // piece: a character cut there never joins the next line) and at
        // the end of the file.
        bool at_end = reader.at_end();
        bool whole = n == 0 || reader.ended_line() || at_end;
        BufferSink sink(buf, LINE_PIECE + 2);
        decoder.convert(p, n, sink);
        if (whole) decoder.finish(sink);
        buf[sink.used()] = 0;
        // A file that held only its mark, or a piece that only began a
        // character, gives no line yet.
        if (sink.used() > 0 || at_end) return sink.used();
    }
}

// The lines fread has read, held until the whole file is read so that a
// file beyond the limits, or one whose read fails, leaves the array as it
// was: each line's characters and a zero byte, in blocks that are never
// copied to grow.
class HeldLines {
public:
    void add(const char* chars, size_t n) {
        if (blocks_.empty() || blocks_.back().size() + n + 1 > blocks_.back().capacity()) {
            // A small file takes one small block; a line is at most
            // LINE_PIECE bytes, so it always fits into a new one.
            blocks_.emplace_back();
            blocks_.back().reserve(blocks_.size() == 1 ? FIRST_BLOCK : BLOCK);
        }
        blocks_.back().append(chars, n);
        blocks_.back().push_back(0);
        count_++;
    }
    long long count() const { return count_; }
    // Calls store(chars, n) for each line in order.
    template <class Store>
    void each(Store store) const {
        for (const std::string& b : blocks_)
            for (size_t at = 0; at < b.size();) {
                size_t n = std::strlen(b.data() + at);
                store(b.data() + at, n);
                at += n + 1;
            }
    }

private:
    static constexpr size_t FIRST_BLOCK = size_t{1} << 14;
    static constexpr size_t BLOCK = size_t{1} << 20;
    std::vector<std::string> blocks_;
    long long count_ = 0;
};

// Converted bytes written to a file; the first failed write is kept.
struct FileSink final : ByteSink {
    FileReplacement& file;
    bool ok = true;
    explicit FileSink(FileReplacement& f) : file(f) {}
    void put(const char* bytes, size_t n) override { ok = file.write(bytes, n) && ok; }
};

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

}  // namespace

// fread ARRAY,FILE: elements 1..n of ARRAY become the lines of FILE and
// fread holds n. No array end marker is written; the element after the
// last line keeps whatever it held. A file that cannot be opened or read to
// its end, or is beyond the limits of a script file, gives -1 and leaves
// the array as it was.
int handle_fread(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    char* pieces[2];
    if (!take_arguments(in, h, pieces)) return accept(h);
    char* array = in.name_text.data;
    rewrite_indexes(in, array, pieces[0]);
    evaluate_argument(in, h, pieces[1], FLAG_SIMPLE_1);
    char* element = in.element_text.data;
    char* line = in.value_text.data;
    char outside[OUTSIDE_NAME];
    const char* name = script_file_name(in, file_name(in, keyword(h), element), NameUse::READ, line, outside);
    std::FILE* f = name != nullptr ? std::fopen(name, "rb") : nullptr;
    if (f == nullptr) {
        in.vars.set_number(keyword(h), keyword_length(h), -1.0);
        return accept(h);
    }
    // A file beyond the limits of a script (an endless source such as
    // /dev/zero among them) is refused: -1, as for one that cannot be read.
    TextReader reader(f);
    TextConverter decoder(Direction::FROM_UTF8);
    HeldLines lines;
    int64_t bytes = 0;
    bool beyond = false;
    char* piece = line + 1;
    for (size_t n; (n = in.edges.utf8 ? read_converted_piece(reader, decoder, lines.count() == 0, piece)
                                      : reader.read_piece(piece, LINE_PIECE, true)) > 0;) {
        bytes += static_cast<int64_t>(n);
        if (bytes > in.file_limits.bytes || lines.count() >= in.file_limits.lines) {
            beyond = true;
            break;
        }
        lines.add(piece, line_length(piece, n));
    }
    bool failed = beyond || reader.failed();
    std::fclose(f);
    if (failed) {
        in.vars.set_number(keyword(h), keyword_length(h), -1.0);
        return accept(h);
    }
    // The element text is STRING_MARK followed by the characters of a line.
    line[0] = STRING_MARK;
    long long count = 0;
    lines.each([&](const char* chars, size_t n) {
        std::memcpy(line + 1, chars, n);
        line[1 + n] = 0;
        size_t name_len = element_name(element, TEXT_BUFFER_SIZE, array, ++count);
        in.vars.set_string(element, name_len, line, 1 + n);
    });
    in.vars.set_number(keyword(h), keyword_length(h), static_cast<double>(count));
    return accept(h);
}

// fwrite ARRAY,FILE,COUNT: FILE receives elements 1..COUNT of ARRAY, each
// followed by 0x0D 0x0A; a missing element is an empty line, a number its
// "%.13g" text. fwrite holds 0, or -1 when the file cannot be opened, a
// write or the close fails, or an argument raised an error (the file is
// then not touched). The old contents of a regular file survive any
// failure: the new ones replace them only once complete.
int handle_fwrite(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    char* pieces[3];
    if (!take_arguments(in, h, pieces)) return accept(h);
    unsigned errors = in.error_count;
    char* array = in.name_text.data;
    rewrite_indexes(in, array, pieces[0]);
    evaluate_argument(in, h, pieces[2], FLAG_SIMPLE_2);
    int count = value_as_int(in, keyword(h));
    evaluate_argument(in, h, pieces[1], FLAG_SIMPLE_1);
    char* element = in.element_text.data;
    FileReplacement file;
    const char* name = nullptr;
    char outside[OUTSIDE_NAME];
    if (in.error_count == errors)
        name = script_file_name(in, file_name(in, keyword(h), element), NameUse::WRITE, in.value_text.data,
                                outside);
    if (name == nullptr || !file.open(name)) {
        in.vars.set_number(keyword(h), keyword_length(h), -1.0);
        return accept(h);
    }
    bool ok = true;
    TextConverter encoder(Direction::TO_UTF8);
    FileSink sink(file);
    for (long long i = 1; i <= count && ok; i++) {
        element_name(element, TEXT_BUFFER_SIZE, array, i);
        const char* chars = marker_aware(in.vars.get_text(element));
        size_t n = std::strlen(chars);
        if (in.edges.utf8) {
            encoder.convert(chars, n, sink);
            encoder.finish(sink);
            ok = sink.ok;
        } else {
            ok = file.write(chars, n);
        }
        ok = ok && file.write("\r\n", 2);
    }
    ok = file.finish() && ok;
    in.vars.set_number(keyword(h), keyword_length(h), ok ? 0.0 : -1.0);
    return accept(h);
}

}  // namespace rill
