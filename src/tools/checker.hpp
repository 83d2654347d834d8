// rill --check: reads scripts as the loader reads them (imports included)
// and runs nothing; reports the mistakes it is sure of, one a line, as
// FILE:LINE: message on standard error.
#pragma once

namespace rill {

struct Interpreter;

// Checks each of count script paths in turn. 1 when anything was reported,
// 0 when every script checked clean.
int check_scripts(Interpreter& in, char** paths, int count);

}  // namespace rill
