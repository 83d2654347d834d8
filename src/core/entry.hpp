// The process entry.
#pragma once

namespace rill {

struct Interpreter;

// Runs the script named on the command line (after any options), or the
// calculator when there is none. Returns the exit status.
int run_main(Interpreter& in, int argc, char** argv);

}  // namespace rill
