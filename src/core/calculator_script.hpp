// The built-in calculator script.
#pragma once

namespace rill {

struct Interpreter;

// Fills the line table with the built-in calculator script.
void load_calculator(Interpreter& in);

}  // namespace rill
