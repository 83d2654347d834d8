#include "core/loader.hpp"

#include <cstdio>
#include <string>

#include "core/errors.hpp"
#include "core/handlers.hpp"
#include "core/interpreter.hpp"
#include "core/run_loop.hpp"
#include "expr/expression.hpp"
#include "platform/text_file.hpp"

namespace rill {

namespace {

void print_message(Interpreter& in, const char* what, const char* name) {
    in.out.write(what);
    in.out.write(" : ");
    in.out.write(name);
    in.out.write("\n");
    in.out.end_of_line();
}

// A file read only in part: nothing of the program is kept, so a load
// statement leaves an empty program, as for a file that cannot be opened.
int refuse(Interpreter& in, std::FILE* f, const char* what, const char* path) {
    std::fclose(f);
    in.lines.clear();
    in.lines.append_line("", 0);
    print_message(in, what, path);
    return -1;
}

}  // namespace

int load_file(Interpreter& in, const char* path, int depth) {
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
    if (in.sandbox.file_root.empty())
        f = std::fopen(path, "rb");
    else if (!confined.empty())
        f = std::fopen(confined.c_str(), "rb");
    if (f == nullptr) {
        print_message(in, "file open error", path);
        return -1;
    }
    constexpr size_t RAW = 8192;  // 8191 bytes and the terminator
    std::string raw(RAW, '\0');
    TextBuffer cleaned;
    std::string joined;
    int counter = 0;
    int64_t bytes = 0;
    for (size_t n; (n = read_text_piece(f, raw.data(), RAW - 1)) > 0;) {
        counter++;
        bytes += static_cast<int64_t>(n);
        // An endless source (/dev/zero) or a runaway file.
        if (bytes > MAX_SCRIPT_BYTES || counter > MAX_SCRIPT_LINES) return refuse(in, f, "file too large", path);
        if (counter == 1 && raw[0] == '#' && raw[1] == '!') continue;
        clean_line(in, cleaned.data, raw.c_str());
        trim_blanks(cleaned.data);
        if (ends_with_backslash(cleaned.data)) {
            cleaned.data[std::strlen(cleaned.data) - 1] = 0;
            if (joined.size() < static_cast<size_t>(MAX_TEXT)) joined.append(cleaned.data);
            continue;
        }
        if (joined.size() < static_cast<size_t>(MAX_TEXT)) joined.append(cleaned.data);
        copy_text(cleaned.data, joined.c_str());
        joined.clear();
        if (cleaned.data[0] == 0) continue;
        if (std::strncmp(cleaned.data, "import ", 7) != 0) {
            in.lines.append_line(cleaned.data, counter);
            continue;
        }
        std::string name = cleaned.data + 7;
        if (!name.empty() && (name[0] == '"' || name[0] == '<')) {
            name.erase(0, 1);
            if (!name.empty()) name.pop_back();
        }
        if (load_file(in, name.c_str(), depth + 1) != 0) {
            std::fclose(f);
            return -1;
        }
    }
    // A read that failed (a directory, an I/O error) is not the file's end.
    if (std::ferror(f)) return refuse(in, f, "file open error", path);
    std::fclose(f);
    return 0;
}

int load_program(Interpreter& in, const char* path) {
    reset_program(in);
    int r = load_file(in, path);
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
    load_program(in, p);
    register_labels(in);
    in.pc = 1;
    return ACCEPTED;
}

}  // namespace rill
