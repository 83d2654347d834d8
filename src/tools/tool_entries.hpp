// The tools' registration with the process entry.
#pragma once

namespace rill {

// Sets the entry's pointers to the checker and, where it is built in, the
// language server; called once before the entry runs.
void register_tools();

}  // namespace rill
