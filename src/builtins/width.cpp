// Not written yet: these handlers recognise nothing.
#include "builtins/support.hpp"

namespace rill {

int handle_jis(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_asc(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_format(Interpreter&, LineHalf&) { return NOT_MINE; }

}  // namespace rill
