#include "core/loader.hpp"

#include <cstdio>
#include <ctime>
#include <string>

#include "core/errors.hpp"
#include "core/handlers.hpp"
#include "core/interpreter.hpp"
#include "core/run_loop.hpp"
#include "expr/expression.hpp"
#include "platform/text_file.hpp"

namespace rill {

Interpreter::Interpreter() : token_pool(TOKEN_LIMIT) {
    token_pool.reserve(TOKEN_POOL_LIMIT);
    operator_stack.reserve(TOKEN_LIMIT + 2);
    literal_work.reserve(MAX_TEXT + 1);
    reset_program(*this);
}

Interpreter::~Interpreter() = default;

void reset_program(Interpreter& in) {
    in.rand_state = static_cast<uint32_t>(std::time(nullptr));
    in.lines.clear();
    in.vars.clear();
    in.plans.clear();
    in.scopes.reset();
    in.call_stack.clear();
    clear_stack(in);
    create_system_variables(in);
    in.lines.append_line("", 0);
    in.load_error_place = SourcePlace{};
}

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


// The loader met an unterminated string at a place: the place is kept for
// a report that names it (the last, as system.err keeps the last message),
// and a watch hears of every one.
void note_load_error(Interpreter& in, SourcePlace at) {
    in.load_error_place = at;
    if (in.load_watch != nullptr) in.load_watch->problem(at, "unterminated string", "");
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
    // Each line keeps its file and the physical line its statement began on.
    SourcePlace place{in.lines.add_file(path), 0};
    bool continued = false;
    while (read_text_piece(f, raw.data(), RAW - 1) > 0) {
        counter++;
        if (counter == 1 && raw[0] == '#' && raw[1] == '!') continue;
        if (!continued) place.line = counter;
        unsigned errors = in.error_count;
        clean_line(in, cleaned.data, raw.c_str());
        if (in.error_count != errors) note_load_error(in, SourcePlace{place.file, counter});
        trim_blanks(cleaned.data);
        size_t n = std::strlen(cleaned.data);
        continued = n > 0 && cleaned.data[n - 1] == '\\';
        if (continued) {
            cleaned.data[n - 1] = 0;
            if (joined.size() < static_cast<size_t>(MAX_TEXT)) joined.append(cleaned.data);
            continue;
        }
        if (joined.size() < static_cast<size_t>(MAX_TEXT)) joined.append(cleaned.data);
        copy_text(cleaned.data, joined.c_str());
        joined.clear();
        if (cleaned.data[0] == 0) continue;
        if (std::strncmp(cleaned.data, "import ", 7) != 0) {
            in.lines.append_line(cleaned.data, counter, place);
            continue;
        }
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
    if (std::strncmp(h.line, "load ", 5) != 0) return NOT_MINE;
    h.line[4] = '=';
    evaluate_assignment(in, h.line, false);
    TextBuffer path;
    copy_text(path.data, in.vars.get_text("load"));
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
