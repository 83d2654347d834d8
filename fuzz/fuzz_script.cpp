// Fuzz target: the input bytes are a script file. They are written to a
// scratch directory made for the input and run as `rill --max-call-memory=64K
// script.rill` would run them, through the loader, with empty standard input,
// output kept in memory, a budget of executed lines (so that a script's own
// endless loop ends) and the statements that reach outside the process turned
// off. The loader opens plain names inside the scratch directory only, so
// `import` and `load` can reach the script itself and nothing else.
//
// A line budget makes the run loop the watched one. A script that ends
// within its budget is run a second time without one, by the unwatched
// loop, which takes the same path and so ends within as many lines; the
// same checks follow both runs.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "state/interpreter.hpp"
#include "core/entry.hpp"

namespace {

const char SCRIPT_NAME[] = "script.rill";

// A scratch directory for one input, removed again when the input has run
// (libFuzzer may end the process without running exit handlers, so
// nothing is left for the end of the process to clean).
struct Scratch {
    std::string dir, script;
    explicit Scratch(const uint8_t* data, size_t size) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/rill-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        dir = pattern;
        script = dir + "/" + SCRIPT_NAME;
        std::FILE* f = std::fopen(script.c_str(), "wb");
        if (f == nullptr) std::abort();
        if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
        std::fclose(f);
    }
    ~Scratch() {
        ::unlink(script.c_str());
        ::rmdir(dir.c_str());
    }
};

// Between two statements no evaluation is under way: the value stack is
// empty, whatever the statement before left unbalanced.
void check_between_lines(const rill::Interpreter& in) {
    if (in.stack.depth != 0) std::abort();
}

// Runs the script once; the line budget, when not -1, makes it the watched
// loop's run. True when the run ended within its budget.
bool run_script(const Scratch& scratch, int64_t line_budget) {
    auto in = std::make_unique<rill::Interpreter>();
    in->out.capture(true);
    in->console.use_memory_input("", 0);
    in->sandbox.line_budget = line_budget;
    in->sandbox.between_lines = check_between_lines;
    in->sandbox.disable_shell = true;
    in->sandbox.disable_sleep = true;
    in->sandbox.disable_files = true;
    in->sandbox.file_root = scratch.dir;

    // A small limit of call memory, so that recursions meet it within the
    // line budget; a fixed seed, so that both runs draw the same numbers.
    char arg0[] = "rill";
    char memory[] = "--max-call-memory=64K";
    char seed[] = "--seed=1";
    char arg1[sizeof SCRIPT_NAME];
    std::snprintf(arg1, sizeof arg1, "%s", SCRIPT_NAME);
    char* argv[] = {arg0, memory, seed, arg1, nullptr};
    rill::run_main(*in, 4, argv);

    // Wherever the run stopped, the two call stacks agree: every frame of
    // the call stack (return position, caller's @this, parameter count n,
    // text bytes) owns n + 1 saved variables on the scope stack.
    size_t saved = 0;
    for (const rill::CallFrame& f : in->call_stack) {
        if (f.saved_count() < 0) std::abort();
        saved += static_cast<size_t>(f.saved_count()) + 1;
    }
    if (saved != in->scopes.depth()) std::abort();
    // The text bytes the frames count are those their slots keep.
    if (in->scopes.text_bytes(0, saved) != in->call_stack.texts()) std::abort();
    if (in->stack.depth != 0) std::abort();
    // (A budget spent leaves -1: no budget.)
    return in->sandbox.line_budget >= 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Scratch scratch(data, size);
    if (run_script(scratch, 20000)) run_script(scratch, -1);
    return 0;
}
