// Operand resolution: number literals, string literals, the names computed
// when they are read (rand and the time. clock names) and variables.
#include <ctime>

#include "expr/expression.hpp"

namespace rill {

// The generator behind rand: a 32-bit state s, set to the seed by every
// reset; each draw makes s = s * 214013 + 2531011 (modulo 2^32) and gives
// bits 16 to 30 of it, 0 to 32767. rand is that value modulo 9999. The
// reference documents it, so that a fixed seed gives the same numbers on
// every machine.
int next_random(Interpreter& in) {
    in.rand_state = in.rand_state * 214013u + 2531011u;
    return static_cast<int>((in.rand_state >> 16) & 0x7FFF);
}

double clock_value(const char* name) {
    std::time_t now = std::time(nullptr);
    struct tm t;
    if (localtime_r(&now, &t) == nullptr) return 0.0;
    const char* rest = name + 5;
    if (std::strcmp(rest, "year") == 0) return t.tm_year + 1900;
    if (std::strcmp(rest, "mon") == 0) return t.tm_mon + 1;
    if (std::strcmp(rest, "day") == 0) return t.tm_mday;
    if (std::strcmp(rest, "week") == 0) return t.tm_wday;
    if (std::strcmp(rest, "hour") == 0) return t.tm_hour;
    if (std::strcmp(rest, "min") == 0) return t.tm_min;
    if (std::strcmp(rest, "sec") == 0) return t.tm_sec;
    return 0.0;
}

namespace {
enum class OperandKind { Number, String, Clock, Random, Variable };

OperandKind classify(const char* token) {
    char c = token[0];
    if ((c >= '0' && c <= '9') || c == '+' || c == '-') return OperandKind::Number;
    if (c == '"') return OperandKind::String;
    if (std::strncmp(token, "time.", 5) == 0) return OperandKind::Clock;
    if (std::strcmp(token, "rand") == 0) return OperandKind::Random;
    return OperandKind::Variable;
}

// Cuts the closing quote of a string literal token; returns its length.
size_t cut_closing_quote(char* token) {
    size_t n = std::strlen(token);
    if (n > 0 && token[n - 1] == '"') token[--n] = 0;
    return n;
}
}  // namespace

void load_operand(Interpreter& in, char* token, Variant& v) {
    v.reset();
    switch (classify(token)) {
        case OperandKind::Number: v.number = read_decimal(token); return;
        case OperandKind::String: {
            size_t n = cut_closing_quote(token);
            v.set_string(token, n);
            return;
        }
        case OperandKind::Clock: v.number = clock_value(token); return;
        case OperandKind::Random: v.number = next_random(in) % 9999; return;
        case OperandKind::Variable: {
            VariableEntry* e = in.vars.find(token);
            if (e == nullptr) return;
            if (e->kind == KIND_NUMBER)
                v.number = e->cell;
            else
                v.set_string(e->text, e->text_length);
            return;
        }
    }
}

void assign_operand(Interpreter& in, const char* name, char* token, bool to_register) {
    size_t name_len = std::strlen(name);
    switch (classify(token)) {
        case OperandKind::Number:
            in.vars.set_number(name, name_len, read_decimal(token), to_register);
            return;
        case OperandKind::String: {
            size_t n = cut_closing_quote(token);
            in.vars.set_string(name, name_len, token, n, to_register);
            return;
        }
        case OperandKind::Clock:
            in.vars.set_number(name, name_len, clock_value(token), to_register);
            return;
        case OperandKind::Random:
            in.vars.set_number(name, name_len, next_random(in) % 9999, to_register);
            return;
        case OperandKind::Variable: {
            VariableEntry* e = in.vars.find(token);
            if (e == nullptr) {
                in.vars.set_number(name, name_len, 0.0, to_register);
            } else if (e->kind == KIND_NUMBER) {
                in.vars.set_number(name, name_len, e->cell, to_register);
            } else if (to_register) {
                in.vars.set_string(name, name_len, e->text, e->text_length, true);
            } else {
                in.vars.set_string(name, name_len, e->text, e->text_length);
            }
            return;
        }
    }
}

}  // namespace rill
