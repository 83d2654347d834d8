// The process entry.
#pragma once
#include <string>
#include <vector>

namespace rill {

struct Interpreter;

// How --check reports (set from the command line).
struct CheckSettings {
    bool json = false;    // one JSON array on standard output
    bool strict = false;  // warnings fail the check too
};

// The tools that read a program without running it sit above the runtime,
// so the entry reaches them through these pointers, which the tools set
// (register_tools) before the entry runs. An entry left unset is a tool
// this rill was built without.
struct ToolEntries {
    // Checks scripts: paths as the interpreter holds them, opened by the
    // names given (outside, one for each); returns the exit status.
    int (*check)(Interpreter& in, const std::vector<std::string>& paths, const std::vector<std::string>& outside,
                 const CheckSettings& settings) = nullptr;
    // Serves an editor over these descriptors until it says exit.
    int (*language_server)(Interpreter& in, int in_fd, int out_fd, int err_fd) = nullptr;
};

void set_tool_entries(const ToolEntries& tools);

// Runs the script named on the command line (after any options), or the
// calculator when there is none. Returns the exit status.
int run_main(Interpreter& in, int argc, char** argv);

}  // namespace rill
