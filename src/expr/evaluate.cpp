// Postfix evaluation on the value stack, index rewriting, the postfix
// cache and the two evaluation entry points.
#include <cstdio>

#include "expr/expression.hpp"
#include "expr/evaluation.hpp"
#include "expr/plan.hpp"
#include "platform/number_format.hpp"

namespace rill {

// --- value stack

Variant& stack_slot(Interpreter& in, int depth) {
    // The depth indexes the array directly and pushes raise it first, so values sit at 1 to
    // VALUE_STACK_SLOTS.
    auto& s = in.stack.slots[static_cast<size_t>(depth)];
    if (!s) s = std::make_unique<Variant>();
    return *s;
}

// The slot still holds whatever was last there, so the caller must fill it; load_operand resets it
// first. On a full stack the depth stays put and the caller writes into the scratch value instead.
Variant& push_fresh(Interpreter& in) {
    if (in.stack.depth >= VALUE_STACK_SLOTS) {
        in.out.write("VARIANT STACK ERR 3\n");
        return in.stack.overflow;  // the value is dropped
    }
    return stack_slot(in, ++in.stack.depth);
}

void push_copy(Interpreter& in, const Variant& v) {
    if (in.stack.depth >= VALUE_STACK_SLOTS) {
        in.out.write("VARIANT STACK ERR 1\n");
        return;
    }
    stack_slot(in, ++in.stack.depth).assign_value(v);
}

// Only the depth changes. The slot objects stay allocated and are reused by later pushes.
void clear_stack(Interpreter& in) { in.stack.depth = 0; }

bool postfix_operator(const char* t, Operator& op, bool& lone_equal) {
    lone_equal = false;
    switch (t[0]) {
        case '+':
            // A sign counts as an operator only when it stands alone: "-" subtracts, while "-5" is
            // left to load_operand as a number. When the result is false, op has not been set.
            if (t[1] != 0) return false;
            op = Operator::Add;
            return true;
        case '-':
            if (t[1] != 0) return false;
            op = Operator::Subtract;
            return true;
        case '*': op = Operator::Multiply; return true;
        case '/': op = Operator::Divide; return true;
        case '^': op = Operator::Power; return true;
        case '%': op = Operator::Modulo; return true;
        case '&': op = Operator::And; return true;
        case '|': op = Operator::Or; return true;
        case '<':
            op = t[1] == '=' ? Operator::LessEqual : t[1] == '>' ? Operator::NotEqual : Operator::Less;
            return true;
        case '>':
            op = t[1] == '=' ? Operator::GreaterEqual : Operator::Greater;
            return true;
        case '=':
            op = Operator::Equal;
            lone_equal = t[1] != '=';
            return true;
        default: return false;
    }
}

// With base 0 and the values 7 and 2, Subtract reads r from slot 2 and l from slot 1, writes 5
// into slot 1 and leaves depth 1. Operands are taken only from above base, the right one first.
void operator_step(Interpreter& in, Operator op, int base) {
    const Variant* r = &in.stack.zero;
    const Variant* l = &in.stack.zero;
    int d = in.stack.depth;
    if (d > base) r = &stack_slot(in, d--);
    if (d > base) l = &stack_slot(in, d--);
    // The result takes the left operand's slot.
    if (d + 1 > VALUE_STACK_SLOTS) {
        // Reached only when the outer evaluation fills the whole stack and there is no operand
        // above base, since taking even one operand frees a slot for the result.
        in.stack.depth = d;
        in.out.write("VARIANT STACK ERR 1\n");
        return;
    }
    Variant& target = stack_slot(in, d + 1);
    if (&target == r) {
        // No left operand: compute into the overflow scratch first.
        apply_operator(op, *l, *r, in.stack.overflow);
        target.assign_value(in.stack.overflow);
    } else {
        // With two operands the target is also l, so apply_operator has to cope with a result that
        // overwrites its left operand.
        apply_operator(op, *l, *r, target);
    }
    in.stack.depth = d + 1;
}

void evaluate_postfix(Interpreter& in, TokenList& tokens, Variant& result) {
    // Values below base belong to an outer evaluation and are never
    // touched: a missing operand reads as the number 0.
    const int base = in.stack.depth;
    for (int i = 0; i < tokens.count; i++) {
        std::string* tok = tokens.items[static_cast<size_t>(i)];
        Operator op;
        bool lone_equal;
        if (postfix_operator(tok->c_str(), op, lone_equal)) {
            if (lone_equal) {
                // A single '=' is reported and skipped.
                raise_error(in, "ERR \" = \"");
                // Nothing is popped or pushed, so operands already on the stack stay there for the
                // operators that follow.
                continue;
            }
            operator_step(in, op, base);
        } else {
            char* t = tok->data();
            Variant& slot = push_fresh(in);
            load_operand(in, t, slot);
            // load_operand may end the token early by writing a terminator over a closing quote.
            // The string's size is brought back in step, so a five-byte "abc" with its quotes
            // becomes four bytes long.
            tok->resize(std::strlen(t));
        }
    }
    if (in.stack.depth > base)
        result.assign_value(stack_slot(in, in.stack.depth));
    else
        result.reset();
    // Values a malformed expression leaves below its result are dropped
    // with it: every evaluation starts on the stack as the last one found it.
    in.stack.depth = base;
}

// --- index rewriting

int rewrite_indexes(Interpreter& in, char* out, const char* text) {
    size_t len = 0;
    int evaluated = 0;
    const char* p = text;
    auto put = [&](char c) {
        // Bytes past MAX_TEXT are dropped without an error, which leaves room for the terminator
        // in an out buffer of MAX_TEXT + 1 bytes.
        if (len < static_cast<size_t>(MAX_TEXT)) out[len++] = c;
    };
    while (*p != 0) {
        char c = *p;
        if (c == '"') {
            put(*p++);
            while (*p != 0) {
                // An escape or a two-byte character is copied as a pair, so that a quote as its
                // second byte does not end the literal. The test of p[1] keeps the scan from
                // stepping over the terminator.
                if ((*p == '\\' || is_lead_byte(*p)) && p[1] != 0) {
                    put(*p++);
                    put(*p++);
                } else if (*p == '"') {
                    put(*p++);
                    break;
                } else {
                    put(*p++);
                }
            }
            continue;
        }
        if (c != '[') {
            put(*p++);
            continue;
        }
        put(*p++);
        const char* close = std::strchr(p, ']');
        if (close == nullptr) {
            // out ends just after the unmatched bracket. The result is 0 even if an earlier index
            // was evaluated, so evaluate_into keeps its original token, while assign_simple goes
            // on with this shortened copy.
            out[len] = 0;
            raise_error(in, "ERR There is no ].");
            return 0;
        }
        // "=" and the index text, spaces removed.
        char* idx = in.index_text.data;
        // The empty name before '=' gives evaluate_into the form it expects; the value goes to the
        // register, so no name is needed. The index i + 1 becomes "=i+1".
        idx[0] = '=';
        copy_bytes(idx + 1, p, static_cast<size_t>(close - p));
        remove_spaces(idx);
        p = close;  // the ']' is copied like any other byte
        // An index of nothing but spaces is not evaluated: "a[ ]" comes out as "a[]".
        if (idx[1] == 0) continue;
        if (in.index_depth > 0) {
            // Only a cached form planted under an index text can lead here.
            raise_error(in, "ERR", ErrorCause::NESTED_INDEX);
            continue;
        }
        in.index_depth++;
        Variant& reg = in.vars.result_register;
        // The second postfix list and work buffer keep the outer evaluation's tokens intact. The
        // pool is not reset here either, because the outer list still points at its strings.
        evaluate_into(in, idx, true, in.postfix_index, in.index_work);
        in.index_depth--;
        evaluated = 1;
        // The quotes make the value a literal key: when i holds the text k, a[i] becomes a["k"].
        put('"');
        if (reg.kind == KIND_NUMBER) {
            char key[40];
            size_t n = format_index_key(key, sizeof key, reg.number);
            for (size_t k = 0; k < n; k++) put(key[k]);
        } else {
            const char* k = reg.text;
            // A leading mark belongs to how the string is stored and must not become part of the
            // key.
            if (*k == STRING_MARK) k++;
            while (*k != 0) put(*k++);
        }
        put('"');
    }
    out[len] = 0;
    return evaluated;
}

// --- entry points

// Builds the cached form of a postfix list into buf; false when it does not
// fit or a token holds the separator byte itself (it could not be split
// back into the same tokens).
static bool encode_cached_form(const TokenList& list, char* buf) {
    size_t len = 0;
    for (int i = 0; i < list.count; i++) {
        const std::string& t = *list.items[static_cast<size_t>(i)];
        if (t.find(static_cast<char>(CACHE_SEPARATOR)) != std::string::npos) return false;
        // The extra 1 is the separator put before each token: a, b and + take six bytes. On
        // failure buf is left partly written and unterminated, so it may be used only after a true
        // result.
        if (len + 1 + t.size() > static_cast<size_t>(MAX_TEXT)) return false;
        buf[len++] = static_cast<char>(CACHE_SEPARATOR);
        std::memcpy(buf + len, t.data(), t.size());
        len += t.size();
    }
    buf[len] = 0;
    return true;
}

static void decode_cached_form(Interpreter& in, const char* form, TokenList& list) {
    // Skips the leading separator, which is_cached_form has already checked.
    const char* p = form + 1;
    for (;;) {
        const char* q = p;
        while (*q != 0 && static_cast<unsigned char>(*q) != CACHE_SEPARATOR) q++;
        std::string* s = pool_text(in, p, static_cast<size_t>(q - p));
        if (s == nullptr) return;
        if (list.count >= TOKEN_LIMIT) {
            // Set by hand so that evaluate_into reports a list that is too long just as it reports
            // a used-up pool.
            in.pool_exhausted = true;
            return;
        }
        list.items[static_cast<size_t>(list.count++)] = s;
        if (*q == 0) return;
        p = q + 1;
    }
}

int evaluate_into(Interpreter& in, char* text, bool to_register, TokenList& postfix,
                  TextBuffer& work) {
    // A text evaluated before runs from its plan.
    size_t len = std::strlen(text);
    // The mode is part of the plan's key, so the same text stored to a variable and to the
    // register has two separate plans.
    uint8_t mode = to_register ? PLAN_FULL_REGISTER : PLAN_FULL;
    uint32_t hash = 0;
    PlanCapture capture;
    if (len <= PlanCache::MAX_KEY && !in.reference) {
        hash = PlanCache::hash_key(mode, text, len);
        if (Plan* plan = in.plans.find(mode, text, len, hash)) {
            int result;
            // A plan that no longer holds has done nothing, so the full path can start from the
            // untouched text. capture.wanted then stays false and this call builds no plan.
            if (run_plan(in, *plan, text, result)) return result;
        } else {
            capture.wanted = true;
            // The copy has to be taken now, before the '=' in text is overwritten.
            capture.original.assign(text, len);
        }
    }
    char* eq = std::strchr(text, '=');
    if (eq == nullptr) return 0;
    *eq = 0;
    char* name = text;
    const char* expr = eq + 1;
    postfix.count = 0;
    int n;
    unsigned errors_before = in.error_count;
    // Cached forms live in the variable table under the expression's own text, hence the check
    // that the entry found really is one.
    VariableEntry* cached = in.vars.find(expr);
    if (is_cached_form(cached)) {
        decode_cached_form(in, cached->text, postfix);
        n = postfix.count;
    } else {
        in.infix.count = 0;
        tokenize_expression(in, expr, in.infix);
        // Read at once, because an index evaluated further down may refill the shared infix list.
        n = in.infix.count;
        to_postfix(in, in.infix, postfix);
        if (postfix.count >= 2 && !in.pool_exhausted &&
            encode_cached_form(postfix, in.shared_text.data))
            in.vars.insert_string(expr, in.shared_text.data);
    }
    if (capture.wanted) {
        // An evaluation that raised an error while tokenizing or ran out of pool gives no plan.
        // The tokens are copied before index rewriting and quote cutting change them, so the plan
        // can evaluate its indexes afresh.
        capture.usable = in.error_count == errors_before && !in.pool_exhausted;
        capture.infix_count = n;
        if (capture.usable) {
            capture.tokens.reserve(static_cast<size_t>(postfix.count));
            for (int i = 0; i < postfix.count; i++)
                capture.tokens.push_back(*postfix.items[static_cast<size_t>(i)]);
        }
    }
    for (int i = 0; i < postfix.count; i++) {
        std::string* t = postfix.items[static_cast<size_t>(i)];
        if (t->find('[') == std::string::npos) continue;
        // Copied back at once, since the next token with an index uses the same work buffer.
        if (rewrite_indexes(in, work.data, t->c_str()) == 1) t->assign(work.data);
    }
    const char* target = name;
    // The target's index is evaluated after the operands' indexes but before the operands
    // themselves. That order matters when several of them draw from rand.
    if (std::strchr(name, '[') != nullptr && rewrite_indexes(in, in.name_work.data, name) == 1)
        target = in.name_work.data;
    Variant& result = in.stack.result;
    // With tokens missing the list cannot be evaluated properly, so the error is raised and
    // nothing is stored.
    if (in.pool_exhausted) {
        raise_error(in, "ERR", ErrorCause::TOO_MANY_TOKENS);
        return n >= 2 ? 1 : 0;
    }
    evaluate_postfix(in, postfix, result);
    if (in.pool_exhausted) {
        raise_error(in, "ERR", ErrorCause::TOO_MANY_TOKENS);
        return n >= 2 ? 1 : 0;
    }
    if (result.kind == KIND_NUMBER)
        in.vars.set_number(target, std::strlen(target), result.number, to_register);
    else
        in.vars.set_string(target, std::strlen(target), result.text, result.length, to_register);
    // Built after the store, so that the plan's lookup of the target sees the table as the store
    // left it.
    if (capture.wanted && capture.usable)
        build_full_plan(in, capture.original.c_str(), len, hash, to_register, capture);
    // "x=a+b" gives 1 and "x=a" gives 0, on which evaluate_with_bit sends later passes to
    // assign_simple.
    return n >= 2 ? 1 : 0;
}

int evaluate_assignment(Interpreter& in, char* text, bool to_register) {
    // Resetting the pool hands out its strings again from the start, so this entry must not be
    // used while another evaluation still holds tokens.
    in.pool_position = 0;
    in.pool_exhausted = false;
    return evaluate_into(in, text, to_register, in.postfix_main, in.eval_work);
}

// The single-operand store of a text whose indexes are already rewritten.
void assign_value_text(Interpreter& in, char* text, bool to_register) {
    char* eq = std::strchr(text, '=');
    if (eq == nullptr) return;
    *eq = 0;
    char* value = eq + 1;
    if (value[0] == '"') {
        // Decode the literal as the tokenizer reads a one-token expression.
        std::string& decoded = in.literal_work;
        // The opening quote goes in first because read_literal_operand expects it there and
        // assign_operand recognises a string by it.
        decoded.assign(1, '"');
        read_literal_operand(in, value, decoded);
        // The operand is read as a C string, so a decoded zero byte ends the value.
        size_t z = decoded.find('\0');
        if (z != std::string::npos) decoded.resize(z);
        assign_operand(in, text, decoded.data(), to_register);
        return;
    }
    // An empty value, as in "x=", is looked up as a variable with the empty name and stores 0 when
    // there is none.
    assign_operand(in, text, value, to_register);
}

void assign_simple(Interpreter& in, const char* text, bool to_register) {
    in.pool_position = 0;
    in.pool_exhausted = false;
    size_t len = std::strlen(text);
    bool plannable = len <= PlanCache::MAX_KEY && !in.reference;
    uint8_t mode = to_register ? PLAN_SIMPLE_REGISTER : PLAN_SIMPLE;
    uint32_t hash = 0;
    if (plannable) {
        hash = PlanCache::hash_key(mode, text, len);
        if (Plan* plan = in.plans.find(mode, text, len, hash)) {
            int result;
            // The const_cast relies on run_plan leaving the text of a single-operand store alone.
            if (run_plan(in, *plan, const_cast<char*>(text), result)) return;
        }
    }
    // The return value is not needed: out receives the text whether or not it held an index.
    rewrite_indexes(in, in.simple_text.data, text);
    assign_value_text(in, in.simple_text.data, to_register);
    // A plan that was found but did not run is still in the table, so it is not built a second
    // time.
    if (plannable && in.plans.find(mode, text, len, hash) == nullptr)
        build_simple_plan(in, text, len, hash, to_register);
}

}  // namespace rill

namespace rill {

int evaluate_full_path(Interpreter& in, Evaluation& e, bool simple, bool to_register, char* buf) {
    const std::string& t = e.text;
    int result = 0;
    if (simple) {
        assign_simple(in, t.c_str(), to_register);
    } else {
        // The full evaluation overwrites the first '=', so it works on a copy and e.text stays
        // whole for the lookup below and for the next pass.
        std::memcpy(buf, t.c_str(), t.size() + 1);
        result = evaluate_assignment(in, buf, to_register);
    }
    // This must match the mode the evaluation used for its key, or the lookup misses the plan just
    // built. e.plan is null when no plan was kept.
    uint8_t mode = simple ? (to_register ? PLAN_SIMPLE_REGISTER : PLAN_SIMPLE)
                          : (to_register ? PLAN_FULL_REGISTER : PLAN_FULL);
    e.plan = in.plans.find(mode, t.c_str(), t.size(), PlanCache::hash_key(mode, t.c_str(), t.size()));
    e.mode = mode;
    return result;
}

}  // namespace rill
