// Not written yet: these handlers recognise nothing.
#include "builtins/support.hpp"

namespace rill {

int handle_len(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_mid(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_val(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_str(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_csv(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_vsc(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_chop(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_trim(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_ltrim(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_rtrim(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_lcase(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_ucase(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_left(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_right(Interpreter&, LineHalf&) { return NOT_MINE; }
int handle_instr(Interpreter&, LineHalf&) { return NOT_MINE; }

}  // namespace rill
