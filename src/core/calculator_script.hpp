// The built-in calculator script.
#pragma once

namespace rill {

struct Interpreter;

// Fills the line table with the built-in calculator script.
void load_calculator(Interpreter& in);

// The position of the calculator's loop label, from where it prompts again.
int calculator_prompt_position();

}  // namespace rill
