// The file functions: fread reads a text file into an array, one element a
// line; fwrite writes elements of an array to a file, each line ended by
// the bytes 0x0D 0x0A. Neither raises an error: the result variable holds
// the outcome, -1 when the file cannot be opened, read or written.
#include <cstdio>

#include "builtins/support.hpp"
#include "platform/replace_file.hpp"
#include "platform/text_file.hpp"

namespace rill {

namespace {

// The most bytes one read of a line takes; a longer line is read as more
// than one piece, each stored as an element of its own.
constexpr size_t LINE_PIECE = 8190;

// The name under which a file named by a script is opened: nullptr when
// files are switched off, or, in a sandbox with a file root, for a name
// that is not a plain file name (those are opened inside the root). path
// is a work buffer for the confined name.
const char* script_file_name(Interpreter& in, const char* name, char* path) {
    if (in.sandbox.disable_files || name[0] == 0) return nullptr;
    // The file may be where standard output goes: what was printed is there.
    in.out.flush();
    if (in.sandbox.file_root.empty()) return name;
    if (std::strchr(name, '/') != nullptr) return nullptr;
    int n = std::snprintf(path, TEXT_BUFFER_SIZE, "%s/%s", in.sandbox.file_root.c_str(), name);
    if (n < 0 || n >= TEXT_BUFFER_SIZE) return nullptr;
    return path;
}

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
// last line keeps whatever it held.
int handle_fread(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    char* pieces[2];
    if (split_arguments(in, h, pieces, 2) < 2) {
        missing_arguments(in, h);
        return accept(h);
    }
    char* array = in.name_text.data;
    rewrite_indexes(in, array, pieces[0]);
    evaluate_argument(in, h, pieces[1], FLAG_SIMPLE_1);
    char* element = in.element_text.data;
    char* line = in.value_text.data;
    const char* name = script_file_name(in, file_name(in, keyword(h), element), line);
    std::FILE* f = name != nullptr ? std::fopen(name, "rb") : nullptr;
    if (f == nullptr) {
        in.vars.set_number(keyword(h), keyword_length(h), -1.0);
        return accept(h);
    }
    // The element text is STRING_MARK followed by the piece read after it.
    line[0] = STRING_MARK;
    long long count = 0;
    for (size_t n; (n = read_text_piece(f, line + 1, LINE_PIECE)) > 0;) {
        size_t len = line_length(line + 1, n);
        line[1 + len] = 0;
        size_t name_len = element_name(element, TEXT_BUFFER_SIZE, array, ++count);
        in.vars.set_string(element, name_len, line, 1 + len);
    }
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    in.vars.set_number(keyword(h), keyword_length(h), failed ? -1 : static_cast<double>(count));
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
    if (split_arguments(in, h, pieces, 3) < 3) {
        missing_arguments(in, h);
        return accept(h);
    }
    unsigned errors = in.error_count;
    char* array = in.name_text.data;
    rewrite_indexes(in, array, pieces[0]);
    evaluate_argument(in, h, pieces[2], FLAG_SIMPLE_2);
    int count = value_as_int(in, keyword(h));
    evaluate_argument(in, h, pieces[1], FLAG_SIMPLE_1);
    char* element = in.element_text.data;
    FileReplacement file;
    const char* name = nullptr;
    if (in.error_count == errors) name = script_file_name(in, file_name(in, keyword(h), element), in.value_text.data);
    if (name == nullptr || !file.open(name)) {
        in.vars.set_number(keyword(h), keyword_length(h), -1.0);
        return accept(h);
    }
    bool ok = true;
    for (long long i = 1; i <= count && ok; i++) {
        element_name(element, TEXT_BUFFER_SIZE, array, i);
        const char* chars = marker_aware(in.vars.get_text(element));
        ok = file.write(chars, std::strlen(chars)) && file.write("\r\n", 2);
    }
    ok = file.finish() && ok;
    in.vars.set_number(keyword(h), keyword_length(h), ok ? 0.0 : -1.0);
    return accept(h);
}

}  // namespace rill
