// Expressions: operand resolution, the tokenizer with its precedence rules,
// postfix conversion and evaluation on the value stack, index rewriting and
// the two evaluation entry points that every statement uses.
#pragma once
#include <string>

#include "state/errors.hpp"
#include "state/interpreter.hpp"
#include "expr/evaluation.hpp"

namespace rill {

// --- operands (dynamic names, literals, variables)

// Fills v with the value of one operand token (which may be shortened in
// place: a string literal loses its closing quote).
void load_operand(Interpreter& in, char* token, Variant& v);
// Stores the value of one operand token under name (or in the register).
void assign_operand(Interpreter& in, const char* name, char* token, bool to_register);
// The next value of the generator, 0..32767.
int next_random(Interpreter& in);
// The value of a clock name ("time.year" ...); 0 for an unknown one.
double clock_value(const char* name);

// --- tokens

// Takes a pooled string holding text; nullptr once the pool is used up for
// this evaluation (pool_exhausted is then set).
std::string* pool_text(Interpreter& in, const char* text, size_t n);
// Appends the infix tokens of text to tokens.
void tokenize_expression(Interpreter& in, const char* text, TokenList& tokens);
// The precedence of a token by its first character; 0 for operands.
int precedence_of(const char* token);
// Converts infix tokens to postfix order into out.
void to_postfix(Interpreter& in, const TokenList& tokens, TokenList& out);
// The byte given by two hexadecimal digit characters (others read as 0).
unsigned char hex_pair_value(const char* p);
// Reads the string literal whose opening quote is at text[0] (already part
// of the token) and appends its decoded bytes to token. Returns the position
// after the literal, or nullptr after raising "ERR".
const char* read_string_literal(Interpreter& in, const char* text, std::string& token);
// Reads a one-token text that begins with a string literal (its opening
// quote already in token) the way the tokenizer reads it: that literal,
// then the rest of the text in the same token, further literals decoded
// too. Returns the end of the text, or nullptr after raising "ERR" (token
// then holds what was decoded so far).
const char* read_literal_operand(Interpreter& in, const char* text, std::string& token);

// The operator a postfix token stands for, by its first characters; false
// for an operand. lone_equal: the token is a single '=' (which evaluation
// reports and skips).
bool postfix_operator(const char* token, Operator& op, bool& lone_equal);

// --- value stack

// The slot at a depth (1..1024), made on first use.
Variant& stack_slot(Interpreter& in, int depth);
Variant& push_fresh(Interpreter& in);
void push_copy(Interpreter& in, const Variant& v);
void clear_stack(Interpreter& in);
// One binary operator on the values above base (a missing operand reads as
// the number 0): the result takes the left operand's slot.
void operator_step(Interpreter& in, Operator op, int base);
// Evaluates a postfix list; the result is copied into result.
void evaluate_postfix(Interpreter& in, TokenList& tokens, Variant& result);

// --- entry points

// True for a postfix cache entry: a string whose text is a cached form (the
// separator byte first, then each token after a separator). Such an entry
// is named by its expression text and is no script variable.
inline bool is_cached_form(const VariableEntry* e) {
    return e != nullptr && e->kind == KIND_STRING &&
           static_cast<unsigned char>(e->text[0]) == CACHE_SEPARATOR;
}

// Full evaluation of "name=expression" into the variable (or the register).
// The first '=' of text is overwritten with a terminator. Returns 1 when
// the expression had two or more tokens or came from the postfix cache, 0
// for a single operand (or none, or no '=').
int evaluate_assignment(Interpreter& in, char* text, bool to_register);
// The store of a text whose indexes are already rewritten: "name=operand".
void assign_value_text(Interpreter& in, char* text, bool to_register);
// The single-operand store of "name=operand"; text is not changed.
void assign_simple(Interpreter& in, const char* text, bool to_register);
// The core of the full evaluation, with its own postfix list and work
// buffer (index expressions use a second pair).
int evaluate_into(Interpreter& in, char* text, bool to_register, TokenList& postfix,
                  TextBuffer& work);
// Copies in to out with every bracketed index replaced by its value in
// quotes. Returns 1 when an index was evaluated.
int rewrite_indexes(Interpreter& in, char* out, const char* text);

// The usual handler step: evaluate text with the single-operand bit of
// flags, setting the bit when the expression turns out to be one operand.
inline void evaluate_with_bit(Interpreter& in, char* text, uint8_t& flags, uint8_t bit) {
    if (flags & bit)
        assign_simple(in, text, false);
    else if (evaluate_assignment(in, text, false) == 0)
        flags |= bit;
}

}  // namespace rill

#include "expr/plan_run.hpp"
