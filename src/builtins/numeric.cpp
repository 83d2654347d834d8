// Not written yet: these handlers recognise nothing.
#include "builtins/support.hpp"

namespace rill {

int handle_abs(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_int(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_hex(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_xeh(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_oct(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_tco(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_bin(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_nib(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_sqrt(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_exp(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_log10(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_log(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_sin(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_cos(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_tan(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_asin(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_acos(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_atan(Interpreter&, LineHalf&) { return NOT_MINE; }

}  // namespace rill
