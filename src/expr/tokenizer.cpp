// The expression tokenizer, the precedence table and the conversion to
// postfix order.
#include "expr/expression.hpp"

namespace rill {

// Hands out the next string of the interpreter's token pool, filled with n bytes of text. A string
// already in the pool is overwritten and used again; the pool grows only when pool_position has
// reached its end. The pool keeps ownership, so callers hold plain pointers. A full pool gives
// nullptr and sets pool_exhausted.
std::string* pool_text(Interpreter& in, const char* text, size_t n) {
    if (in.pool_position >= static_cast<int>(in.token_pool.size())) {
        // Within the reserved room: the strings already handed out stay put.
        if (in.token_pool.size() >= static_cast<size_t>(TOKEN_POOL_LIMIT)) {
            in.pool_exhausted = true;
            return nullptr;
        }
        in.token_pool.emplace_back();
    }
    std::string* s = &in.token_pool[static_cast<size_t>(in.pool_position++)];
    s->assign(text, n);
    return s;
}

// Reads exactly two characters without checking for the end of the text, so the caller must have
// done that. A character that is no hex digit counts as 0: "41" gives 16*4+1 = 65, "G1" gives 1.
unsigned char hex_pair_value(const char* p) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return 0;
    };
    return static_cast<unsigned char>(16 * digit(p[0]) + digit(p[1]));
}

// Decodes a literal into token, from the opening quote at p to just past the closing one. The
// caller must have put the opening quote into token already. It returns nullptr once an error has
// been raised; text that ends without a closing quote raises none here and returns the position of
// the terminating zero.
const char* read_string_literal(Interpreter& in, const char* p, std::string& token) {
    p++;  // the opening quote, already in the token
    for (;;) {
        char c = *p;
        if (c == 0) return p;
        if (c == '"') {
            token.push_back('"');
            return p + 1;
        }
        // Both bytes of a two-byte character are copied together, so that a second byte equal to a
        // quote or a backslash is not taken for the end of the literal or an escape.
        if (is_lead_byte(c)) {
            if (p[1] == 0) {
                raise_error(in, "ERR", ErrorCause::STRING_CUT_SHORT);
                return nullptr;
            }
            token.push_back(c);
            token.push_back(p[1]);
            p += 2;
            continue;
        }
        if (c == '\\') {
            char e = p[1];
            if (e == 0) {
                raise_error(in, "ERR", ErrorCause::STRING_CUT_SHORT);
                return nullptr;
            }
            if (e == 'n') {
                token.push_back('\n');
                p += 2;
            } else if (e == 'a') {
                token.push_back('\a');
                p += 2;
            } else if (e == 'x') {
                // Besides the two digits, one more character must follow, normally the closing
                // quote. The test runs left to right and stops at the first zero, so it never
                // reads past the end of the text.
                if (p[2] == 0 || p[3] == 0 || p[4] == 0) {
                    raise_error(in, "ERR", ErrorCause::HEX_ESCAPE);
                    return nullptr;
                }
                token.push_back(static_cast<char>(hex_pair_value(p + 2)));
                p += 4;
            } else {
                // Any other escaped character stands for itself. This is how a quote or a
                // backslash gets into a literal without ending it or opening an escape.
                token.push_back(e);
                p += 2;
            }
            continue;
        }
        token.push_back(c);
        p++;
    }
}

// Takes the whole rest of the text as one operand that starts with a literal. As with
// read_string_literal, p is at the opening quote and token already holds it. An error in any of
// the literals ends the loop and comes back as nullptr.
const char* read_literal_operand(Interpreter& in, const char* p, std::string& token) {
    p = read_string_literal(in, p, token);
    // The bytes after the closing quote stay in the same token, as the
    // tokenizer keeps them: a further literal is decoded too, a bracketed
    // part is copied as it stands.
    while (p != nullptr && *p != 0) {
        if (*p == '"') {
            token.push_back('"');
            p = read_string_literal(in, p, token);
        } else if (*p == '[') {
            while (*p != 0 && *p != ']') token.push_back(*p++);
            // The bracket is missing when the text ended first; the part is then kept open and no
            // error is raised.
            if (*p == ']') token.push_back(*p++);
        } else {
            token.push_back(*p++);
        }
    }
    return p;
}

namespace {
// A token is a C string to the rest of the language: a decoded zero byte
// ends it.
void cut_at_zero(std::string& s) {
    size_t z = s.find('\0');
    if (z != std::string::npos) s.resize(z);
}

// Collects the characters of an operand in current, a pool string that becomes a token only when
// flush appends it. The methods return false when the pool or the list is full, and the scan must
// then stop.
struct Tokenizer {
    Interpreter& in;
    TokenList& tokens;
    std::string* current = nullptr;

    // The list stores the pointer, not a copy. A null s means pool_text found the pool full and
    // has set the flag already.
    bool append_token(std::string* s) {
        if (s == nullptr) return false;
        if (tokens.count >= TOKEN_LIMIT) {
            in.pool_exhausted = true;
            return false;
        }
        tokens.items[static_cast<size_t>(tokens.count++)] = s;
        return true;
    }
    bool new_current() {
        current = pool_text(in, "", 0);
        return current != nullptr;
    }
    // Appends a non-empty current token and starts a new one.
    bool flush() {
        // Nothing was collected, as between two operators in a row, so the same empty string goes
        // on being used.
        if (current->empty()) return true;
        cut_at_zero(*current);
        if (!append_token(current)) return false;
        // The appended string now belongs to the list's contents, so collecting must go on in a
        // fresh one.
        return new_current();
    }
    bool emit(const char* op, size_t n) { return append_token(pool_text(in, op, n)); }
};
}  // namespace

// Scans text once and appends to tokens after whatever it already holds; count is not reset here.
// On an error or a full pool it returns early, leaving the tokens appended so far.
void tokenize_expression(Interpreter& in, const char* text, TokenList& tokens) {
    Tokenizer t{in, tokens};
    if (!t.new_current()) return;
    // True where an operand should come next: at the start and after an operator or "(". It
    // decides whether + or - is a sign or an operator, and whether a closing "0" is needed.
    bool expect = true;
    const char* p = text;
    while (*p != 0) {
        char c = *p;
        bool ok = true;
        switch (c) {
            case '"': {
                t.current->push_back('"');
                p = read_string_literal(in, p, *t.current);
                if (p == nullptr) return;  // the current token is dropped
                expect = false;
                // Skips the p++ after the switch, since p is already past the literal.
                continue;
            }
            // The bracketed part is copied unsplit into the operand, operators included:
            // "f[i+1]*2" gives the tokens "f[i+1]", "*" and "2".
            case '[': {
                t.current->push_back('[');
                p++;
                while (*p != 0 && *p != ']') t.current->push_back(*p++);
                if (*p == 0) {
                    raise_error(in, "ERR", ErrorCause::OPEN_INDEX);
                    return;
                }
                t.current->push_back(']');
                p++;
                expect = false;
                continue;
            }
            case '+':
            case '-':
                ok = t.flush();
                if (!ok) return;
                // A sign opens the operand that follows, so "a*-3" gives "a", "*", "-3", while
                // "a-3" gives "a", "-", "3".
                if (expect) {
                    t.current->push_back(c);
                    expect = false;
                } else {
                    ok = t.emit(c == '+' ? "+" : "-", 1);
                    expect = true;
                }
                break;
            case '*':
            case '/':
            case '^':
            case '%':
            case '(':
                // The flush comes first so that the operand before the operator precedes it in the
                // list; if it fails, nothing is emitted.
                ok = t.flush() && t.emit(p, 1);
                expect = true;
                break;
            case ')':
                ok = t.flush() && t.emit(")", 1);
                // A closed parenthesis counts as an operand, so the minus in "(a)-b" is an
                // operator.
                expect = false;
                break;
            case '=':
                ok = t.flush();
                if (p[1] == '=') {
                    ok = ok && t.emit("==", 2);
                    // Steps over the second character; the p++ after the switch takes the other
                    // one. The other two-character operators do the same.
                    p++;
                } else {
                    raise_error(in, "ERR \" = \"");
                }
                expect = true;
                break;
            case '<':
                ok = t.flush();
                if (p[1] == '=') {
                    ok = ok && t.emit("<=", 2);
                    p++;
                } else if (p[1] == '>') {
                    ok = ok && t.emit("<>", 2);
                    p++;
                } else {
                    ok = ok && t.emit("<", 1);
                }
                expect = true;
                break;
            case '>':
                ok = t.flush();
                if (p[1] == '=') {
                    ok = ok && t.emit(">=", 2);
                    p++;
                } else {
                    ok = ok && t.emit(">", 1);
                }
                expect = true;
                break;
            case '&':
            case '|':
                if (p[1] == c) {
                    ok = t.flush() && t.emit(p, 2);
                    p++;
                    expect = true;
                } else {
                    // A single & or | is an ordinary character of the operand: "a&b" stays one
                    // token, "a&&b" becomes three.
                    t.current->push_back(c);
                    expect = false;
                }
                break;
            default:
                t.current->push_back(c);
                expect = false;
                break;
        }
        if (!ok) return;
        p++;
    }
    if (!t.flush()) return;
    // A missing last operand is filled in as 0: "a+" gives "a", "+", "0", and an empty text gives
    // just "0".
    if (expect) t.append_token(pool_text(in, "0", 1));
}

// Judges a token mainly by its first character; a higher number binds tighter, and 0 means no
// operator. Parentheses also give 0, so to_postfix has to test for them separately.
int precedence_of(const char* token) {
    switch (token[0]) {
        case '%': return 35;
        case '^': return 30;
        case '/': return 25;
        case '*': return 20;
        case '+':
        // A longer token is a signed operand such as "-3", not an operator.
        case '-': return token[1] == 0 ? 10 : 0;
        case '<':
        case '=':
        case '>': return 5;
        case '&':
        case '|': return 4;
        default: return 0;
    }
}

// Appends to out, whose count is not reset here. Operands share the pool string of the input
// token, while operators are copied into new ones. The stack holds pointers into the tokens'
// strings, which therefore must not change during the conversion.
void to_postfix(Interpreter& in, const TokenList& tokens, TokenList& out) {
    // Each parenthesis level has its own part of the operator stack, opened
    // by a sentinel (nullptr). A ")" at the outermost level ends the
    // conversion; the end of the tokens closes every open level.
    std::vector<const char*>& ops = in.operator_stack;
    // The stack belongs to the interpreter and may still hold entries from an earlier conversion.
    ops.clear();
    auto append = [&](const char* op) {
        std::string* s = pool_text(in, op, std::strlen(op));
        if (s == nullptr) return;
        if (out.count >= TOKEN_LIMIT) {
            in.pool_exhausted = true;
            return;
        }
        out.items[static_cast<size_t>(out.count++)] = s;
    };
    auto push = [&](const char* op) {
        if (ops.size() > static_cast<size_t>(TOKEN_LIMIT)) {
            in.pool_exhausted = true;
            return;
        }
        ops.push_back(op);
    };
    // Sends out the operators of the innermost level, last pushed first, and leaves its sentinel
    // in place.
    auto pop_level = [&]() {
        while (!ops.empty() && ops.back() != nullptr) {
            append(ops.back());
            ops.pop_back();
        }
    };
    push(nullptr);
    int level = 0;
    for (int position = 0; position < tokens.count; position++) {
        const char* t = tokens.items[static_cast<size_t>(position)]->c_str();
        int p = precedence_of(t);
        if (p > 0) {
            if (ops.empty() || ops.back() == nullptr) {
                push(t);
            } else {
                int top = precedence_of(ops.back());
                // In "1*2+3" the + (10) is below the * (20), so * goes out first: 1 2 * 3 +. In
                // "1+2*3" the * stays above the +, which gives 1 2 3 * +.
                if (p < top) pop_level();
                push(t);
            }
        } else if (t[0] == '(') {
            push(nullptr);
            level++;
        } else if (t[0] == ')') {
            if (level == 0) break;
            pop_level();
            if (!ops.empty()) ops.pop_back();  // the level's sentinel
            level--;
        } else {
            if (out.count >= TOKEN_LIMIT) {
                in.pool_exhausted = true;
                continue;
            }
            out.items[static_cast<size_t>(out.count++)] =
                tokens.items[static_cast<size_t>(position)];
        }
    }
    // Close every open level, topmost operators first.
    while (!ops.empty()) {
        // Sentinels are dropped without output, so an unclosed "(1+2" still gives 1 2 +.
        if (ops.back() != nullptr) append(ops.back());
        ops.pop_back();
    }
}

}  // namespace rill
