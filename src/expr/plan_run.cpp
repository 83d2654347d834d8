// Running plans: the tiers below the inline quick shapes (the variable
// compared with a literal, the store into an element, numbers on doubles,
// the self-append, the postfix walk on the value stack), and the operands
// they load and the results they store.
#include <algorithm>
#include <cmath>

#include "base/numbers.hpp"
#include "expr/expression.hpp"
#include "expr/plan.hpp"
#include "expr/plan_run.hpp"
#include "platform/number_format.hpp"

namespace rill {

namespace {
// An element's name into name: the prefix (the array's name and its "["),
// the key of n bytes in quotes, the closing bracket.
[[gnu::always_inline]] inline void element_name(std::string& name, const std::string& prefix, const char* key,
                                                size_t n) {
    size_t p = prefix.size();
    name.resize(p + 1 + n + 2);
    char* d = name.data();
    std::memcpy(d, prefix.data(), p);
    d[p] = '"';
    std::memcpy(d + p + 1, key, n);
    d[p + 1 + n] = '"';
    d[p + 2 + n] = ']';
}

// The number of decimal digits of k.
size_t key_digits(uint32_t k) {
    size_t d = 1;
    while (k >= 10) {
        k /= 10;
        d++;
    }
    return d;
}

// Evaluates the index of an element operand and finds its element (o.cell,
// nullptr when the element is missing). A plain key (an integer below
// ELEMENT_KEY_LIMIT) is found by number, and its name is not built
// (o.plain_key, o.key_number); any other key's name is left in o.rewritten,
// cut at cut bytes: a single-operand store rewrites its whole text into one
// buffer, so an element after its '=' keeps fewer bytes of a long key (a cut
// name is no element's kept by number). Returns false when the key holds an
// '=' (a single-operand store then splits its text inside the key).
bool resolve_element(Interpreter& in, PlanOperand& o, size_t cut = MAX_TEXT) {
    in.index_depth++;
    int r;
    if (o.index_plan == nullptr || !run_plan(in, *o.index_plan, nullptr, r)) {
        char* idx = in.index_text.data;
        copy_bytes(idx, o.index_text.data(), o.index_text.size());
        evaluate_into(in, idx, true, in.postfix_index, in.index_work);
        const std::string& t = o.index_text;
        o.index_plan = in.plans.find(PLAN_FULL_REGISTER, t.c_str(), t.size(),
                                     PlanCache::hash_key(PLAN_FULL_REGISTER, t.c_str(), t.size()));
        o.settled_index = nullptr;
    }
    in.index_depth--;
    const Variant& reg = in.vars.result_register;
    o.plain_key = false;
    char digits[40];
    const char* key;
    size_t n;
    if (reg.kind == KIND_NUMBER) {
        double v = reg.number;
        // A zero of either sign is the key "0".
        if (v >= 0 && v < static_cast<double>(ELEMENT_KEY_LIMIT) &&
            static_cast<double>(static_cast<uint32_t>(v)) == v) {
            uint32_t k = static_cast<uint32_t>(v);
            if (o.text.size() + key_digits(k) + 3 <= cut) {
                o.plain_key = true;
                o.key_number = k;
                o.cell = VariableTable::element(*o.elements, k);
                o.rewritten.clear();
                return true;  // digits hold no '='
            }
        }
        n = format_index_key(digits, sizeof digits, v);
        key = digits;
    } else {
        key = reg.text;
        n = reg.length;
        if (n > 0 && key[0] == STRING_MARK) {
            key++;
            n--;
        }
    }
    std::string& name = o.rewritten;
    element_name(name, o.text, key, n);
    if (name.size() > cut) {
        name.resize(cut);
        o.key_hash = VariableTable::hash_name(name.data(), name.size());
    } else {
        o.key_hash = VariableTable::hash_more(o.prefix_hash, name.data() + o.text.size() + 1, n + 2);
    }
    o.cell = in.vars.find(name.c_str(), name.size(), o.key_hash);
    return name.find('=', o.text.size()) == std::string::npos;
}

// The name of an element resolved by its plain key, built into o.rewritten.
void build_plain_name(PlanOperand& o) {
    char digits[16];
    size_t n = format_index_key(digits, sizeof digits, static_cast<double>(o.key_number));
    element_name(o.rewritten, o.text, digits, n);
}

// The head an element resolved earlier in the same run has now (a cell
// that has since been given its full entry forwards to it).
inline ValueCell* live_cell(ValueCell* c) { return c->kind == KIND_FORWARD ? c->full() : c; }

// The value of an entry (the number 0 for a missing one).
void load_entry(const VariableEntry* e, Variant& v) {
    if (e == nullptr)
        v.set_number(0.0);
    else if (e->kind == KIND_NUMBER)
        v.set_number(e->cell);
    else
        v.set_string(e->text, e->text_length);
}

// The value of an element's head (the number 0 for a missing element).
void load_cell(const ValueCell* c, Variant& v) {
    if (c == nullptr) {
        v.set_number(0.0);
        return;
    }
    if (c->kind == KIND_FORWARD) c = c->full();
    if (c->kind == KIND_NUMBER)
        v.set_number(c->cell);
    else
        load_entry(static_cast<const VariableEntry*>(c), v);
}


void load_plan_operand(Interpreter& in, PlanOperand& o, Variant& v) {
    switch (o.kind) {
        case PlanOperand::Kind::Number: v.set_number(o.number); return;
        case PlanOperand::Kind::String: v.set_string(o.text.data(), o.text.size()); return;
        case PlanOperand::Kind::Clock: v.set_number(clock_value(o.text.c_str())); return;
        case PlanOperand::Kind::Random: v.set_number(next_random(in) % 9999); return;
        case PlanOperand::Kind::Variable: load_entry(operand_entry(in, o), v); return;
        case PlanOperand::Kind::Indexed:
            // Resolved before the walk, as the indexes are rewritten first.
            load_cell(o.cell, v);
            return;
        case PlanOperand::Kind::Rewrite: {
            std::string& t = o.use_rewritten ? o.rewritten : o.text;
            // load_operand may cut a closing quote in place: work on a copy,
            // in the buffer of this evaluation's level (an index plan runs
            // while the outer evaluation is writing into eval_work).
            char* buf = in.index_depth > 0 ? in.index_work.data : in.eval_work.data;
            copy_bytes(buf, t.data(), t.size());
            load_operand(in, buf, v);
            return;
        }
    }
}

void store_result(Interpreter& in, Plan& p, const char* name, const Variant& v) {
    if (p.to_register) {
        if (v.kind == KIND_NUMBER)
            in.vars.result_register.set_number(v.number);
        else
            in.vars.result_register.set_string(v.text, v.length);
        return;
    }
    if (p.target_entry != nullptr && name == nullptr) {
        if (v.kind == KIND_NUMBER)
            VariableTable::store_number(p.target_entry, v.number);
        else
            VariableTable::store_string(p.target_entry, v.text, v.length);
        return;
    }
    if (name == nullptr) name = p.target.c_str();
    if (v.kind == KIND_NUMBER)
        in.vars.set_number(name, std::strlen(name), v.number);
    else
        in.vars.set_string(name, std::strlen(name), v.text, v.length);
    if (!p.target_rewrite && p.target_entry == nullptr) p.target_entry = in.vars.find(name);
}

// An operand's number into v: 0 for an entry or element not made, false
// for one holding a string.
[[gnu::always_inline]] inline bool push_number(const ValueCell* e, double& v) {
    if (e == nullptr) {
        v = 0.0;
        return true;
    }
    if (e->kind != KIND_NUMBER) return false;
    v = e->cell;
    return true;
}

// Runs a numeric plan on doubles; false (nothing done) when a variable
// holds a string, so that the general walk runs instead.
bool run_numeric(Interpreter& in, Plan& p) {
    if (p.check_kinds_first) {
        for (PlanOperand& o : p.operands) {
            const ValueCell* e;
            if (o.kind == PlanOperand::Kind::Variable)
                e = operand_entry(in, o);
            else if (o.kind == PlanOperand::Kind::Indexed)
                e = o.cell;
            else
                continue;
            if (e != nullptr && e->kind != KIND_NUMBER) return false;
        }
    }
    // Without random draws, stopping at a string does no harm: the general
    // walk then reads everything again.
    double stack[NUMERIC_STACK];
    int d = 0;
    for (const NumericStep& s : p.numeric_steps) {
        switch (s.code) {
            case NumericStep::Constant: stack[d++] = s.value; break;
            case NumericStep::Variable: {
                const VariableEntry* e = s.operand->entry;
                if (e == nullptr) e = operand_entry(in, *s.operand);
                if (!push_number(e, stack[d++])) return false;
                break;
            }
            case NumericStep::Element:
                if (!push_number(s.operand->cell, stack[d++])) return false;
                break;
            case NumericStep::Clock: stack[d++] = clock_value(s.operand->text.c_str()); break;
            case NumericStep::Random: stack[d++] = next_random(in) % 9999; break;
            case NumericStep::Apply:
                d--;
                stack[d - 1] = number_operator(s.op, stack[d - 1], stack[d]);
                break;
        }
    }
    store_number_result(in, p, stack[0]);
    return true;
}

// "x=x+y" with x holding a string: y's text appended in place, as the
// concatenation would make it (a number with "%g", a string without its
// mark), cut at MAX_TEXT. False when x is not a string.
bool run_self_append(Interpreter& in, Plan& p) {
    PlanOperand& l = p.operands[p.steps[0].operand];
    VariableEntry* e = operand_entry(in, l);
    if (e == nullptr || e->kind != KIND_STRING || e != p.target_entry) return false;
    Variant& r = in.stack.result;
    load_plan_operand(in, p.operands[p.steps[1].operand], r);
    const char* add;
    size_t n;
    char num[40];
    if (r.kind == KIND_NUMBER) {
        n = format_g6(num, sizeof num, r.number);
        add = num;
    } else {
        add = r.text;
        n = r.length;
        if (n > 0 && add[0] == STRING_MARK) {
            add++;
            n--;
        }
    }
    VariableTable::append_string(e, add, n);
    return true;
}

}  // namespace

bool plan_variable_source(Interpreter& in, Plan& p, VariableEntry*& source) {
    if (p.unusable || !p.simple || p.indexed_target || p.operands.empty()) return false;
    PlanOperand& o = p.operands[0];
    if (o.kind != PlanOperand::Kind::Variable) return false;
    source = operand_entry(in, o);
    return true;
}

// The single-operand store into an element: the target's index first, as
// the text is rewritten before the store; a key holding '=' splits the
// rewritten text there, and a name too long for the text with its value
// cuts it (both then take the text's own way).
bool store_element(Interpreter& in, Plan& p) {
    PlanOperand& t = p.target_element;
    bool whole = resolve_element(in, t);
    if (t.plain_key && t.text.size() + key_digits(t.key_number) + 3 + 1 + p.expression.size() >
                           static_cast<size_t>(MAX_TEXT)) {
        build_plain_name(t);
        whole = false;
    }
    if (!whole || t.rewritten.size() + 1 + p.expression.size() > static_cast<size_t>(MAX_TEXT)) {
        char* buf = in.simple_text.data;
        size_t n = copy_bytes(buf, t.rewritten.data(), t.rewritten.size());
        n = append_bytes(buf, n, "=", 1);
        append_bytes(buf, n, p.expression.data(), p.expression.size());
        assign_value_text(in, buf, p.to_register);
        return true;
    }
    Variant& v = in.stack.result;
    load_plan_operand(in, p.operands[0], v);
    if (t.plain_key) {
        // Found or made by number: a number stays in the element's cell, a
        // string takes its full entry.
        ElementStore& s = *t.elements;
        if (v.kind == KIND_NUMBER) {
            ValueCell* c = t.cell != nullptr ? live_cell(t.cell) : in.vars.make_element(s, t.key_number);
            VariableTable::store_number(c, v.number);
            t.cell = c;
        } else {
            VariableEntry* e = t.cell != nullptr ? in.vars.full_entry(s, t.key_number, live_cell(t.cell))
                                                 : in.vars.element_entry(s, t.key_number, true);
            VariableTable::store_string(e, v.text, v.length);
            t.cell = e;
        }
        return true;
    }
    if (t.cell != nullptr) {
        // Found by name: a full entry.
        VariableEntry* e = static_cast<VariableEntry*>(t.cell);
        if (v.kind == KIND_NUMBER)
            VariableTable::store_number(e, v.number);
        else
            VariableTable::store_string(e, v.text, v.length);
    } else {
        size_t n = t.rewritten.size();
        if (v.kind == KIND_NUMBER)
            in.vars.set_number_entry(t.rewritten.c_str(), n, t.key_hash, v.number);
        else
            in.vars.set_string(t.rewritten.c_str(), n, v.text, v.length);
    }
    return true;
}


namespace {
// Settles an element operand's index when its plan is a copy of a
// variable into the register whose text is that variable's name, both
// found (plans never change their shape, and entries found stay).
void settle_index(PlanOperand& o) {
    const Plan* ip = o.index_plan;
    if (o.settled_index != nullptr || ip == nullptr) return;
    if (ip->quick != QuickShape::COPY || !ip->to_register || ip->simple || ip->from_cache) return;
    const PlanOperand& x = *ip->quick_a;
    if (x.kind == PlanOperand::Kind::Variable && x.entry != nullptr && ip->expr_entry == x.entry)
        o.settled_index = x.entry;
}

}  // namespace

ValueCell* make_plain_element(VariableTable& vars, ElementStore& elements, double x) {
    // A zero of either sign is the key "0".
    if (!(x >= 0 && x < static_cast<double>(ELEMENT_KEY_LIMIT)) ||
        static_cast<double>(static_cast<uint32_t>(x)) != x)
        return nullptr;
    return vars.make_element(elements, static_cast<uint32_t>(x));
}

namespace {
// The single-operand store into an element, its index settled or not (an
// element of a plain key not made yet is made where the index is settled).
[[gnu::noinline]] bool store_into_element(Interpreter& in, Plan& p) {
    if (in.index_depth != 0) return false;
    // A settled index fails in store_known_element's second way exactly
    // where it fails in its first.
    bool stored = (p.target_element.settled_index != nullptr ? store_settled_element(in, p, true)
                                                             : store_known_element(in, p)) ||
                  store_element(in, p);
    // (Only a store that can be made inline is settled.)
    if (p.quick_a != nullptr) settle_index(p.target_element);
    return stored;
}

// "x=a op b" with one element operand, as run_general and run_numeric make
// it: false, having stored nothing, when the element is not one kept by
// number or an operand holds a string.
// run_element_binary without a settled index.
[[gnu::noinline]] bool run_element_binary_found(Interpreter& in, Plan& p, char* text) {
    if (in.index_depth > 0 || !plan_holds(in, p)) return false;
    PlanOperand& c = *p.quick_c;
    bool first = &c == p.quick_a;
    double other;
    if (!resolve_known_element(in, c) || c.cell->kind != KIND_NUMBER ||
        !quick_value(in, first ? *p.quick_b : *p.quick_a, other))
        return false;
    if (text != nullptr) text[p.eq_offset] = 0;
    double element = c.cell->cell;
    store_number_result(in, p, number_operator(p.quick_op, first ? element : other, first ? other : element));
    settle_index(c);
    return true;
}
}  // namespace

namespace {
[[gnu::noinline]] bool run_element_binary(Interpreter& in, Plan& p, char* text) {
    return run_settled_element_binary(in, p, text) || run_element_binary_found(in, p, text);
}

// A variable compared with a string literal.
[[gnu::noinline]] bool run_equals_literal(Interpreter& in, Plan& p, char* text) {
    if (!plan_holds_inline(in, p)) return false;
    // Equal only to a string of the same bytes, marks included.
    VariableEntry* e = operand_entry(in, *p.quick_a);
    const std::string& lit = p.quick_b->text;
    double v = (e != nullptr && e->kind == KIND_STRING && e->text_length == lit.size() &&
                std::memcmp(e->text, lit.data(), lit.size()) == 0)
                   ? 1.0
                   : 0.0;
    if (text != nullptr) text[p.eq_offset] = 0;
    store_number_result(in, p, v);
    return true;
}
}  // namespace

bool run_settled_element_binary(Interpreter& in, Plan& p, char* text) {
    double a, b, x;
    ValueCell* e;
    if (!settled_element_operands(in, p, a, b, x, e)) return false;
    p.quick_c->cell = e;
    if (text != nullptr) text[p.eq_offset] = 0;
    double v = number_operator(p.quick_op, a, b);
    if (p.to_register) {
        in.vars.result_register.set_number(v);
    } else {
        in.vars.result_register.set_number(x);
        VariableTable::store_number(p.target_entry, v);
    }
    return true;
}

// The quick shapes run_plan does not compute inline: a variable compared
// with a string literal, and the single-operand store into an element.
// False when the plan no longer holds (the general path then decides).
bool run_quick(Interpreter& in, Plan& p, char* text) {
    if (p.quick == QuickShape::EQUALS_LITERAL) return run_equals_literal(in, p, text);
    if (p.quick == QuickShape::ELEMENT_BINARY) return run_element_binary(in, p, text);
    return p.quick == QuickShape::ELEMENT_STORE && store_into_element(in, p);
}

bool run_general(Interpreter& in, Plan& p, char* text, int& result) {
    if (p.unusable) return false;
    // Element names are built by the evaluation of their index, which an
    // index evaluation cannot start: inside one the full path decides.
    if (p.has_rewrites && in.index_depth > 0) return false;
    if (!plan_holds(in, p)) return false;
    result = p.result;
    if (p.simple) {
        if (p.indexed_target) return store_element(in, p);
        PlanOperand& o = p.operands[0];
        Variant& v = in.stack.result;
        if (o.kind == PlanOperand::Kind::Indexed) resolve_element(in, o, MAX_TEXT - p.eq_offset - 1);
        load_plan_operand(in, o, v);
        store_result(in, p, nullptr, v);
        return true;
    }
    if (text != nullptr) text[p.eq_offset] = 0;
    // Indexes of the operands first, then of the target, as the full
    // evaluation rewrites them.
    if (p.has_rewrites) {
        for (PlanOperand& o : p.operands) {
            if (o.kind == PlanOperand::Kind::Indexed) {
                resolve_element(in, o);
                continue;
            }
            if (o.kind != PlanOperand::Kind::Rewrite) continue;
            char* work = in.index_rewrite_work.data;
            o.use_rewritten = rewrite_indexes(in, work, o.text.c_str()) == 1;
            if (o.use_rewritten) o.rewritten.assign(work);
        }
    }
    const char* target = nullptr;
    if (p.target_rewrite) {
        target = p.target.c_str();
        if (rewrite_indexes(in, in.name_work.data, target) == 1) target = in.name_work.data;
    }
    if (p.numeric && run_numeric(in, p)) return true;
    if (p.self_append && run_self_append(in, p)) return true;
    // The postfix walk on the value stack, as evaluate_postfix makes it.
    const int base = in.stack.depth;
    for (const PlanStep& s : p.steps) {
        if (!s.is_operator) {
            load_plan_operand(in, p.operands[s.operand], push_fresh(in));
            continue;
        }
        operator_step(in, s.op, base);
    }
    // The result is read before the depth goes back to base, which drops
    // whatever a malformed expression left below it.
    const Variant& top = in.stack.depth > base ? stack_slot(in, in.stack.depth) : in.stack.zero;
    in.stack.depth = base;
    store_result(in, p, target, top);
    return true;
}

}  // namespace rill
