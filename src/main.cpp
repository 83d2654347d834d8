// Process entry: one interpreter for the whole run.
#include <memory>

#include "core/interpreter.hpp"
#include "core/loader.hpp"
#include "platform/console.hpp"

int main(int argc, char** argv) {
    rill::install_signal_handlers();
    auto interpreter = std::make_unique<rill::Interpreter>();
    int status = rill::run_main(*interpreter, argc, argv);
    rill::restore_terminal();
    return status;
}
