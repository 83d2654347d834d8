// The process entry: reads the command line, loads the script (or the
// calculator) and runs it.
#include "core/entry.hpp"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/calculator_script.hpp"
#include "base/constants.hpp"
#include "base/text.hpp"
#include "core/diagnostics.hpp"
#include "state/interpreter.hpp"
#include "core/loader.hpp"
#include "core/options.hpp"
#include "core/prompt.hpp"
#include "core/run_loop.hpp"
#include "fast/stats.hpp"
#include "platform/line_editor.hpp"

namespace rill {

namespace {

ToolEntries tool_entries;

// A message about the command line or the process, on standard error.
void command_line_error(const std::string& message) {
    std::string text = "rill: " + message + "\n";
    ssize_t ignored = ::write(2, text.data(), text.size());
    (void)ignored;
}

// A command-line word as the interpreter holds it: Shift-JIS, converted
// from UTF-8 when the outside speaks it.
std::string inside_word(const Interpreter& in, const char* word) {
    if (!in.edges.utf8) return word;
    size_t n = std::strlen(word);
    std::string text(n + 1, '\0');
    text.resize(convert_text(Direction::FROM_UTF8, word, n, text.data(), n + 1));
    return text;
}

// Settles how text meets the outside: the option, else RILL_ENCODING, else
// Shift-JIS bytes with a UTF-8 terminal converted. False, with the message
// given, for an unknown name.
bool set_up_encoding(Interpreter& in, const Options& o) {
    OutsideEncoding e = o.encoding;
    const char* named = std::getenv("RILL_ENCODING");
    if (e == OutsideEncoding::UNNAMED && named != nullptr && named[0] != 0 && !encoding_from_name(named, e)) {
        command_line_error(std::string("unknown encoding \"") + named + "\" in RILL_ENCODING (sjis or utf-8)");
        return false;
    }
    in.edges.utf8 = e == OutsideEncoding::UTF8;
    in.edges.detect = e == OutsideEncoding::UNNAMED;
    bool output = in.edges.utf8, input = in.edges.utf8;
    if (in.edges.detect) {
        bool out_terminal = ::isatty(1) != 0, in_terminal = ::isatty(0) != 0;
        if ((out_terminal || in_terminal) && locale_is_utf8()) {
            output = out_terminal;
            input = in_terminal;
        }
    }
    if (output || input) open_converters();
    in.out.convert_to_utf8(output);
    in.console.convert_from_utf8(input);
    return true;
}

// Settles rand's seed: the option, else RILL_SEED, else a fresh one at
// every reset. False, with the message given, for a malformed RILL_SEED.
// The next reset (the program's load) takes it.
bool set_up_seed(Interpreter& in, const Options& o) {
    in.seed_fixed = o.seed_given;
    in.fixed_seed = o.seed;
    const char* named = std::getenv("RILL_SEED");
    if (o.seed_given || named == nullptr || named[0] == 0) return true;
    if (!read_seed(named, in.fixed_seed)) {
        command_line_error(std::string("RILL_SEED needs a whole number from 0 to 4294967295: ") + named);
        return false;
    }
    in.seed_fixed = true;
    return true;
}

// The exit status once the run is over: what was printed is written out;
// lost standard output says so on standard error and gives 1, whatever
// status the run had.
int finish(Interpreter& in, int status) {
    in.out.flush();
    if (!in.out.failed()) return status;
    command_line_error(std::string("standard output: ") + std::strerror(in.out.error()));
    return 1;
}

// args["1"] is the program path, args["2"] the script, then its arguments;
// the element after the last holds "," as its end mark.
void store_arguments(Interpreter& in, int argc, char** argv, int script) {
    char name[40];
    int k = 1;
    // The element's name, written without the formatted output functions,
    // which an empty script reaches nowhere else.
    auto name_of = [&](int n) {
        char* digits = name + copy_text(name, "args[\"");
        copy_text(std::to_chars(digits, name + sizeof name - 3, n).ptr, "\"]");
    };
    auto store = [&](const char* word) {
        name_of(k++);
        std::string value(1, STRING_MARK);
        value.append(inside_word(in, word));
        in.vars.set_string(name, value.c_str());
    };
    store(argv[0]);
    for (int i = script; i < argc; i++) store(argv[i]);
    name_of(k);
    in.vars.set_string(name, "\",");
}

}  // namespace

void set_tool_entries(const ToolEntries& tools) { tool_entries = tools; }

int run_main(Interpreter& in, int argc, char** argv) {
    // RILL_REFERENCE=1: the reference mode the tests compare the normal
    // mode with (nothing derived is kept between passes).
    const char* reference = std::getenv("RILL_REFERENCE");
    in.reference = reference != nullptr && std::strcmp(reference, "1") == 0;
    Options o = parse_options(argc, argv);
    if (!o.error.empty()) {
        command_line_error(o.error);
        return 2;
    }
    if (o.help) {
        in.out.write(usage_text().c_str());
        return finish(in, 0);
    }
    if (o.version) {
        in.out.write("rill ");
        in.out.write(VERSION);
        in.out.write(" (language version 00_00_07_11)\n");
        in.out.write(LineEditor::built_in() ? "line editing: built in (libedit)\n"
                                            : "line editing: not built in\n");
        in.out.write(tool_entries.language_server != nullptr ? "language server: built in\n"
                                                             : "language server: not built in\n");
        return finish(in, 0);
    }
    if (o.language_server) {
        if (tool_entries.language_server != nullptr) return tool_entries.language_server(in, 0, 1, 2);
        command_line_error("--lsp: this rill was built without its language server (nlohmann-json3-dev)");
        return 2;
    }
    if (!set_up_encoding(in, o)) return 2;
    in.messages_utf8 = in.edges.utf8 || (in.edges.detect && ::isatty(2) != 0 && locale_is_utf8());
    if (in.messages_utf8) open_converters();
    in.call_depth_limit = o.max_call_depth;
    in.call_memory_limit = o.max_call_memory;
    if (!set_up_seed(in, o)) return 2;
    if (o.check) {
        // Opened by the names given, as a run opens its script.
        std::vector<std::string> scripts, given;
        for (int i = o.script; i < argc; i++) {
            scripts.push_back(inside_word(in, argv[i]));
            given.push_back(argv[i]);
        }
        CheckSettings settings;
        settings.json = o.json;
        settings.strict = o.strict;
        if (tool_entries.check == nullptr) {
            command_line_error("--check: this rill was built without its checker");
            return 2;
        }
        return finish(in, tool_entries.check(in, scripts, given, settings));
    }
    in.trace = o.trace;
    const char* stats = std::getenv("RILL_STATS");
    if (o.stats || (stats != nullptr && std::strcmp(stats, "1") == 0)) in.stats = std::make_unique<RunStats>();
    if (o.errors_to_stderr) in.error_output_mode = ERROR_OUTPUT_STDERR;
    if (o.script == 0) {
        load_calculator(in);
        in.calculator = true;
        if (on_terminal(in)) start_prompt(in);
    } else {
        // The script is opened by the name it was given; messages show it
        // as the interpreter holds it. With no encoding named, a script
        // read as UTF-8 makes the edges UTF-8 before anything runs.
        in.edges.first_script = in.edges.detect;
        if (load_program(in, inside_word(in, argv[o.script]).c_str(), argv[o.script]) != 0) {
            in.out.write("error\n");
            return finish(in, 1);
        }
        store_arguments(in, argc, argv, o.script);
        if (on_terminal(in)) start_script_input(in);
    }
    register_labels(in);
    run(in, 1);
    end_prompt(in);
    if (in.stats != nullptr) write_stats(in);
    // Reports on standard output scroll past; a terminal on standard error
    // hears once how many there were and where to read about them.
    if (o.script != 0 && in.full_reports > 0 && ::isatty(2) != 0) {
        std::string note = "rill: " + std::to_string(in.full_reports) +
                           (in.full_reports == 1 ? " error was" : " errors were") +
                           " reported; rill --check " + inside_word(in, argv[o.script]) +
                           " explains the mistakes it finds without running the script\n";
        write_message(in, note);
    }
    in.console.set_blocking(true);
    return finish(in, in.run_failed ? 1 : 0);
}

}  // namespace rill
