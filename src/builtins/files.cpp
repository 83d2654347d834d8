// Not written yet: these handlers recognise nothing.
#include "builtins/support.hpp"

namespace rill {

int handle_fread(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_fwrite(Interpreter&, LineHalf&) { return NOT_MINE; }

}  // namespace rill
