// Not written yet: these handlers recognise nothing.
#include "builtins/support.hpp"

namespace rill {

int handle_replace(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_match(Interpreter&, LineHalf&) { return NOT_MINE; }

}  // namespace rill
