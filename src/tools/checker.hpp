// rill --check: reads scripts as the loader reads them (imports included)
// and runs nothing; reports the mistakes it finds, each with a code and a
// severity, as FILE:LINE:COLUMN: SEVERITY: MESSAGE [CODE] on standard error
// or as one JSON array on standard output.
#pragma once
#include <string>
#include <vector>

#include "core/entry.hpp"

namespace rill {

struct Interpreter;

// Checks each script in turn: paths as the interpreter holds them, opened
// by the names given (outside, one for each). 1 when an error was reported
// (or a warning, when strict; or a script could not be read), 0 otherwise.
int check_scripts(Interpreter& in, const std::vector<std::string>& paths, const std::vector<std::string>& outside,
                  const CheckSettings& settings = {});

}  // namespace rill
