// Process entry: one interpreter for the whole run.
#include <unistd.h>

#include <memory>
#include <new>

#include "state/interpreter.hpp"
#include "core/entry.hpp"
#include "platform/console.hpp"
#include "platform/output.hpp"
#include "platform/signals.hpp"
#include "tools/tool_entries.hpp"

namespace {

constexpr char OUT_OF_MEMORY[] = "rill: out of memory\n";

// Memory is exhausted (a limit on the process, or no memory left): nothing
// in a single-threaded run will give any back, so instead of asking again
// for ever the run ends here, with what was printed so far written out and
// the terminal given back its settings.
[[noreturn]] void out_of_memory() {
    rill::flush_output_from_signal();
    rill::restore_terminal();
    ssize_t ignored = ::write(2, OUT_OF_MEMORY, sizeof OUT_OF_MEMORY - 1);
    (void)ignored;
    ::_exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    rill::hold_standard_descriptors();
    std::set_new_handler(out_of_memory);
    rill::install_signal_handlers();
    rill::register_tools();
    auto interpreter = std::make_unique<rill::Interpreter>();
    int status = rill::run_main(*interpreter, argc, argv);
    rill::restore_terminal();
    return status;
}
