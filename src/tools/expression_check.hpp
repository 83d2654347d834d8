// The checker's view of an expression: its tokens as the run's tokenizer
// makes them (with their offsets in the statement), and its grouping read
// two ways, by the language's rules and by the usual ones (multiplication
// before addition, comparisons before && and ||, && before ||, operators of
// equal precedence from the left). Where the two groupings can give
// different values for the kinds the operands can hold, the expression is a
// trap.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "values/variant.hpp"

namespace rill {

// What an operand can hold, as far as the checker can tell.
enum class ValueKinds : uint8_t { NUMBER = 1, STRING = 2, EITHER = 3 };

struct ExprToken {
    enum Type : uint8_t { OPERAND, OPERATOR, OPEN, CLOSE } type = OPERAND;
    std::string text;      // as the tokenizer makes it (spaces outside quotes gone)
    size_t from = 0, to = 0;  // bytes of the statement it came from
    Operator op = Operator::Add;
    int id = 0;            // operands: their order in the expression
};

// The tokens of the expression in bytes from..to of statement, as the
// run's tokenizer cuts the text once its spaces outside quotes are gone. An
// incomplete expression (an operand missing at the end) gets no "0" here.
std::vector<ExprToken> expression_tokens(const char* statement, size_t from, size_t to);

// The two readings of an expression, when they can give different values.
struct Readings {
    std::string language;  // the language's grouping, with the parentheses a usual reader needs
    std::string usual;     // the usual grouping, with the parentheses the language needs
};

// Compares the groupings of tokens; kinds_of gives what an operand token
// can hold. True, with both readings written, when they differ in value
// for some of the values the operands can hold.
bool readings_differ(const std::vector<ExprToken>& tokens, const std::function<ValueKinds(const ExprToken&)>& kinds_of,
                     Readings& out);

// The kind of value the language's grouping of tokens gives.
ValueKinds expression_kinds(const std::vector<ExprToken>& tokens,
                            const std::function<ValueKinds(const ExprToken&)>& kinds_of);

}  // namespace rill
