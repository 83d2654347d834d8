// Fuzz target: the evaluation entry points on arbitrary text. The first
// byte chooses the form (bit 0: "x=" put in front of each text; bit 1: the
// result goes to the register); the rest is a list of texts, one a line,
// evaluated in order by one interpreter, so that later texts meet the
// variables and the postfix cache entries of earlier ones.
//
// Besides the sanitizers, two properties are checked on texts that raise no
// error and read neither the generator nor the clock:
// - the second evaluation of an expression text (from the postfix cache)
//   stores the same value as the first (from the tokenizer);
// - for a single operand, assign_simple stores the same value as the full
//   evaluation.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "state/interpreter.hpp"
#include "expr/expression.hpp"

namespace {

using rill::Interpreter;
using rill::TextBuffer;

// The value of a variable, as kind and bytes.
struct Snapshot {
    int kind = 0;  // 0: missing
    double number = 0;
    std::string text;
};

Snapshot snapshot(Interpreter& in, const char* name) {
    Snapshot s;
    rill::VariableEntry* e = in.vars.find(name);
    if (e == nullptr) return s;
    s.kind = e->kind;
    if (e->kind == rill::KIND_NUMBER)
        s.number = e->cell;
    else
        s.text.assign(e->text, e->text_length);
    return s;
}

bool same(const Snapshot& a, const Snapshot& b) {
    if (a.kind != b.kind) return false;
    if (a.kind == rill::KIND_NUMBER)
        return (std::isnan(a.number) && std::isnan(b.number)) ||
               std::memcmp(&a.number, &b.number, sizeof a.number) == 0;
    return a.text == b.text;
}

void fail(const char* what, const std::string& expr) {
    std::fprintf(stderr, "property broken: %s\nexpression (%zu bytes): ", what, expr.size());
    for (unsigned char c : expr) std::fprintf(stderr, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02x", c);
    std::fprintf(stderr, "\n");
    std::abort();
}

// The names the checks store into; no expression below contains \x01.
const char R1[] = "\x01r1";
const char R2[] = "\x01r2";
const char R3[] = "\x01r3";

// A single operand that the full evaluation reads as an operator (a lone
// sign, or a token beginning with '&' or a vertical bar) has no defined
// value there; such texts are not compared.
bool operator_like(const std::string& e) {
    return e == "+" || e == "-" || (!e.empty() && (e[0] == '&' || e[0] == '|'));
}

// The properties, on the expression part of a text whose postfix form is
// not cached yet.
void check_properties(Interpreter& in, const std::string& text) {
    TextBuffer& buf = in.value_text;
    size_t eq = text.find('=');
    if (eq == std::string::npos) return;
    std::string expr = text.substr(eq + 1);
    if (std::strlen(expr.c_str()) != expr.size()) return;  // a zero byte ends the text
    if (expr.size() + 4 > static_cast<size_t>(rill::MAX_TEXT)) return;
    if (expr.find('\x01') != std::string::npos) return;
    if (expr.find("rand") != std::string::npos || expr.find("time.") != std::string::npos) return;
    if (in.vars.find(expr.c_str()) != nullptr) return;
    // Indexes are rewritten on the decoded tokens by the full evaluation
    // and on the written text by assign_simple: an escape inside a literal
    // next to a bracket can differ between the two.
    bool brackets_and_quotes =
        expr.find('[') != std::string::npos && expr.find('"') != std::string::npos;

    in.error_flag = 0;
    std::string t1 = std::string(R1) + "=" + expr;
    rill::copy_text(buf.data, t1.c_str());
    int tokens = rill::evaluate_assignment(in, buf.data, false);
    if (in.error_flag) return;
    Snapshot first = snapshot(in, R1);

    std::string t2 = std::string(R2) + "=" + expr;
    rill::copy_text(buf.data, t2.c_str());
    rill::evaluate_assignment(in, buf.data, false);
    if (in.error_flag) return;
    if (!same(first, snapshot(in, R2))) fail("cached evaluation differs from the first", expr);

    if (tokens != 0 || brackets_and_quotes || operator_like(expr)) return;
    std::string t3 = std::string(R3) + "=" + expr;
    rill::copy_text(buf.data, t3.c_str());
    rill::assign_simple(in, buf.data, false);
    if (in.error_flag) return;
    if (!same(first, snapshot(in, R3))) fail("assign_simple differs from the full evaluation", expr);
}

void evaluate_text(Interpreter& in, const std::string& line, bool prefix, bool to_register) {
    std::string text = prefix ? "x=" + line : line;
    check_properties(in, text);
    in.error_flag = 0;
    TextBuffer& buf = in.value_text;
    rill::copy_text(buf.data, text.c_str());
    rill::evaluate_assignment(in, buf.data, to_register);
    rill::copy_text(buf.data, text.c_str());
    rill::assign_simple(in, buf.data, to_register);
    // Every evaluation leaves the value stack as it found it: empty.
    if (in.stack.depth != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    bool prefix = (data[0] & 1) != 0;
    bool to_register = (data[0] & 2) != 0;
    auto in = std::make_unique<Interpreter>();
    in->out.capture(true);
    in->console.use_memory_input("", 0);
    const char* p = reinterpret_cast<const char*>(data + 1);
    const char* end = reinterpret_cast<const char*>(data + size);
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (nl == nullptr) nl = end;
        evaluate_text(*in, std::string(p, nl), prefix, to_register);
        in->error_flag = 0;
        p = nl + 1;
    }
    return 0;
}
