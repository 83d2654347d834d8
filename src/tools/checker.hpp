// rill --check: reads scripts as the loader reads them (imports included)
// and runs nothing; reports the mistakes it is sure of, one a line, as
// FILE:LINE: message on standard error.
#pragma once
#include <string>
#include <vector>

namespace rill {

struct Interpreter;

// Checks each script in turn: paths as the interpreter holds them, opened
// by the names given (outside, one for each). 1 when anything was reported
// (or a script could not be read), 0 when every script checked clean.
int check_scripts(Interpreter& in, const std::vector<std::string>& paths, const std::vector<std::string>& outside);

}  // namespace rill
