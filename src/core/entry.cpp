// The process entry: reads the command line, loads the script (or the
// calculator) and runs it.
#include "core/entry.hpp"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/calculator_script.hpp"
#include "core/constants.hpp"
#include "core/diagnostics.hpp"
#include "core/interpreter.hpp"
#include "core/loader.hpp"
#include "core/options.hpp"
#include "core/run_loop.hpp"
#include "tools/checker.hpp"

namespace rill {

namespace {

// A message about the command line itself, on standard error.
void command_line_error(const std::string& message) {
    std::string text = "rill: " + message + "\n";
    ssize_t ignored = ::write(2, text.data(), text.size());
    (void)ignored;
}

// args["1"] is the program path, args["2"] the script, then its arguments;
// the element after the last holds "," as its end mark.
void store_arguments(Interpreter& in, int argc, char** argv, int script) {
    char name[40];
    int k = 1;
    auto store = [&](const char* word) {
        std::snprintf(name, sizeof name, "args[\"%d\"]", k++);
        std::string value(1, STRING_MARK);
        value.append(word);
        in.vars.set_string(name, value.c_str());
    };
    store(argv[0]);
    for (int i = script; i < argc; i++) store(argv[i]);
    std::snprintf(name, sizeof name, "args[\"%d\"]", k);
    in.vars.set_string(name, "\",");
}

}  // namespace

int run_main(Interpreter& in, int argc, char** argv) {
    Options o = parse_options(argc, argv);
    if (o.help) {
        in.out.write(USAGE);
        return 0;
    }
    if (o.version) {
        in.out.write("rill 0.1.0 (language version 00_00_07_11)\n");
        return 0;
    }
    if (!o.error.empty()) {
        command_line_error(o.error);
        return 2;
    }
    if (o.check) return check_scripts(in, argv + o.script, argc - o.script);
    in.trace = o.trace;
    if (o.errors_to_stderr) in.error_output_mode = ERROR_OUTPUT_STDERR;
    if (o.script == 0) {
        load_calculator(in);
    } else {
        if (load_program(in, argv[o.script]) != 0) {
            in.out.write("error\n");
            in.out.flush();
            return 1;
        }
        store_arguments(in, argc, argv, o.script);
    }
    register_labels(in);
    run(in, 1);
    in.console.set_blocking(true);
    in.out.flush();
    return 0;
}

}  // namespace rill
