// Building plans: the operands of a text classified as the evaluation
// reads them, the steps of its postfix form, and the quick shape it has.
#include <algorithm>
#include <cmath>

#include "expr/expression.hpp"
#include "expr/plan.hpp"

namespace rill {

namespace {

// Classifies an operand token as load_operand would read it.
// Recognises "prefix[index]" with a plain prefix (no quote, no '=', no
// second bracket) and the token ending at the first ']': the element form
// whose name is built from the index's value.
bool element_form(Interpreter& in, const std::string& token, PlanOperand& o, bool target) {
    size_t open = token.find('[');
    size_t close = token.find(']');
    if (open == std::string::npos || close != token.size() - 1 || close < open) return false;
    for (size_t i = 0; i < open; i++)
        if (token[i] == '"' || token[i] == '=' || is_lead_byte(token[i])) return false;
    // As an operand the token must read as a variable; a target is a name.
    char c = token[0];
    if (!target && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '"')) return false;
    if (!target && token.compare(0, 5, "time.") == 0) return false;
    std::string index(1, '=');
    index.append(token, open + 1, close - open - 1);
    char buf[PlanCache::MAX_KEY + 2];
    if (index.size() > PlanCache::MAX_KEY) return false;
    std::memcpy(buf, index.c_str(), index.size() + 1);
    remove_spaces(buf);
    if (buf[1] == 0) return false;  // "a[ ]" is no index
    o.kind = PlanOperand::Kind::Indexed;
    o.text = token.substr(0, open + 1);
    o.prefix_hash = VariableTable::hash_more(VariableTable::hash_name(o.text.data(), o.text.size()), "\"", 1);
    o.index_text = buf;
    o.elements = in.vars.element_store(o.text.data(), o.text.size());
    o.rewritten.reserve(o.text.size() + 24);
    return true;
}

void classify_operand(Interpreter& in, const std::string& token, PlanOperand& o) {
    char c = token[0];
    if (token.find('[') != std::string::npos) {
        if (element_form(in, token, o, false)) return;
        o.kind = PlanOperand::Kind::Rewrite;
        o.text = token;
        o.rewritten.reserve(64);
        return;
    }
    if ((c >= '0' && c <= '9') || c == '+' || c == '-') {
        o.kind = PlanOperand::Kind::Number;
        o.number = read_decimal(token.c_str());
        return;
    }
    if (c == '"') {
        o.kind = PlanOperand::Kind::String;
        o.text = token;
        if (!o.text.empty() && o.text.back() == '"') o.text.pop_back();
        return;
    }
    if (token.compare(0, 5, "time.") == 0) {
        o.kind = PlanOperand::Kind::Clock;
        o.text = token;
        return;
    }
    if (token == "rand") {
        o.kind = PlanOperand::Kind::Random;
        return;
    }
    o.kind = PlanOperand::Kind::Variable;
    o.text = token;
    o.entry = in.vars.find(token.c_str(), token.size());
    o.missing = creations_stamp(in.vars);
}
}  // namespace

namespace {
bool quick_kind(const PlanOperand& o) {
    return o.kind == PlanOperand::Kind::Number || o.kind == PlanOperand::Kind::Variable ||
           o.kind == PlanOperand::Kind::Clock;
}
}  // namespace

// Marks the plans of shape "x=a" and "x=a op b" that run without a loop.
// Whether a three-step comparison is a variable with a string literal, in
// either order (any other "a==b" is an operator on two operands).
bool equals_literal(const Plan& p) {
    const PlanOperand* a = &p.operands[p.steps[0].operand];
    const PlanOperand* b = &p.operands[p.steps[1].operand];
    if (a->kind == PlanOperand::Kind::String) std::swap(a, b);
    return a->kind == PlanOperand::Kind::Variable && b->kind == PlanOperand::Kind::String;
}

void mark_quick(Plan& p) {
    if (p.simple && p.indexed_target) {
        p.quick = QuickShape::ELEMENT_STORE;
        // The store kept inline: a number from a constant, a variable or a
        // clock name, into a text that fits the store's buffer.
        if (quick_kind(p.operands[0]) && p.expression.size() + 1 <= static_cast<size_t>(MAX_TEXT))
            p.quick_a = &p.operands[0];
        return;
    }
    if (!p.simple && p.numeric && !p.unusable && !p.target_rewrite && !p.indexed_target &&
        p.operands.size() == 2 && p.steps.size() == 3 && !p.steps[0].is_operator &&
        !p.steps[1].is_operator && p.steps[2].is_operator) {
        PlanOperand& a = p.operands[p.steps[0].operand];
        PlanOperand& b = p.operands[p.steps[1].operand];
        bool a_element = a.kind == PlanOperand::Kind::Indexed;
        if (a_element ? quick_kind(b) : (quick_kind(a) && b.kind == PlanOperand::Kind::Indexed)) {
            p.quick = QuickShape::ELEMENT_BINARY;
            p.quick_a = &a;
            p.quick_b = &b;
            p.quick_c = a_element ? &a : &b;
            p.quick_op = p.steps[2].op;
            return;
        }
    }
    if (p.has_rewrites || p.target_rewrite || p.indexed_target) return;
    if (p.steps.size() == 1 && !p.steps[0].is_operator) {
        PlanOperand& a = p.operands[p.steps[0].operand];
        if (!quick_kind(a)) return;
        p.quick = QuickShape::COPY;
        p.quick_a = &a;
    } else if (!p.simple && p.steps.size() == 3 && !p.steps[0].is_operator &&
               !p.steps[1].is_operator && p.steps[2].is_operator &&
               p.steps[2].op == Operator::Equal && equals_literal(p)) {
        // A variable compared with a string literal, in either order.
        PlanOperand* a = &p.operands[p.steps[0].operand];
        PlanOperand* b = &p.operands[p.steps[1].operand];
        if (a->kind == PlanOperand::Kind::String) std::swap(a, b);
        p.quick = QuickShape::EQUALS_LITERAL;
        p.quick_a = a;
        p.quick_b = b;
    } else if (!p.simple && p.numeric && p.steps.size() == 3 && !p.steps[0].is_operator &&
               !p.steps[1].is_operator && p.steps[2].is_operator) {
        PlanOperand& a = p.operands[p.steps[0].operand];
        PlanOperand& b = p.operands[p.steps[1].operand];
        if (!quick_kind(a) || !quick_kind(b)) return;
        p.quick = QuickShape::BINARY;
        p.quick_a = &a;
        p.quick_b = &b;
        p.quick_op = p.steps[2].op;
    } else if (!p.simple && p.numeric && p.steps.size() == 5 && !p.steps[0].is_operator &&
               !p.steps[1].is_operator && p.steps[2].is_operator && !p.steps[3].is_operator &&
               p.steps[4].is_operator) {
        PlanOperand& a = p.operands[p.steps[0].operand];
        PlanOperand& b = p.operands[p.steps[1].operand];
        PlanOperand& c = p.operands[p.steps[3].operand];
        if (!quick_kind(a) || !quick_kind(b) || !quick_kind(c)) return;
        p.quick = QuickShape::CHAIN;
        p.quick_a = &a;
        p.quick_b = &b;
        p.quick_c = &c;
        p.quick_op = p.steps[2].op;
        p.quick_op2 = p.steps[4].op;
    }
}

void build_full_plan(Interpreter& in, const char* text, size_t len, uint32_t hash, bool to_register,
                     const PlanCapture& capture) {
    if (!capture.usable) return;
    const char* eq = static_cast<const char*>(std::memchr(text, '=', len));
    if (eq == nullptr) return;
    auto p = std::make_unique<Plan>();
    p->key.assign(1, static_cast<char>(to_register ? PLAN_FULL_REGISTER : PLAN_FULL));
    p->key.append(text, len);
    p->eq_offset = static_cast<uint32_t>(eq - text);
    p->simple = false;
    p->to_register = to_register;
    p->result = capture.infix_count >= 2 ? 1 : 0;
    p->target.assign(text, p->eq_offset);
    p->expression.assign(eq + 1, len - p->eq_offset - 1);
    p->expr_entry = in.vars.find(p->expression.c_str(), p->expression.size());
    if (is_cached_form(p->expr_entry)) {
        p->from_cache = true;
        p->expr_stores = stores_stamp(*p->expr_entry);
    }
    p->expr_missing = creations_stamp(in.vars);
    for (const std::string& t : capture.tokens) {
        if (t.empty()) return;
        PlanStep s{};
        bool bad;
        if (postfix_operator(t.c_str(), s.op, bad)) {
            if (bad) return;
            s.is_operator = true;
        } else {
            s.is_operator = false;
            s.operand = static_cast<uint32_t>(p->operands.size());
            p->operands.emplace_back();
            classify_operand(in, t, p->operands.back());
            PlanOperand::Kind k = p->operands.back().kind;
            if (k == PlanOperand::Kind::Rewrite || k == PlanOperand::Kind::Indexed) p->has_rewrites = true;
        }
        p->steps.push_back(s);
    }
    if (!to_register) {
        p->target_rewrite = p->target.find('[') != std::string::npos;
        if (!p->target_rewrite) p->target_entry = in.vars.find(p->target.c_str(), p->target.size());
    }
    // Well formed: every operator finds two values, one value is left.
    bool numeric = !p->target_rewrite;
    int depth = 0;
    for (const PlanStep& s : p->steps) {
        if (s.is_operator) {
            if (depth < 2) numeric = false;
            depth--;
        } else {
            PlanOperand::Kind k = p->operands[s.operand].kind;
            if (k == PlanOperand::Kind::String || k == PlanOperand::Kind::Rewrite) numeric = false;
            depth++;
            if (depth > p->max_depth) p->max_depth = depth;
        }
    }
    if (depth != 1 || p->max_depth > NUMERIC_STACK) numeric = false;
    p->numeric = numeric;
    mark_quick(*p);
    if (numeric) {
        for (const PlanStep& s : p->steps) {
            NumericStep n{NumericStep::Apply, s.op, 0.0, nullptr};
            if (!s.is_operator) {
                PlanOperand& o = p->operands[s.operand];
                n.operand = &o;
                switch (o.kind) {
                    case PlanOperand::Kind::Number:
                        n.code = NumericStep::Constant;
                        n.value = o.number;
                        break;
                    case PlanOperand::Kind::Variable: n.code = NumericStep::Variable; break;
                    case PlanOperand::Kind::Indexed: n.code = NumericStep::Element; break;
                    case PlanOperand::Kind::Clock: n.code = NumericStep::Clock; break;
                    default:
                        n.code = NumericStep::Random;
                        p->check_kinds_first = true;
                        break;
                }
            }
            p->numeric_steps.push_back(n);
        }
    }
    if (!to_register && !p->target_rewrite && p->steps.size() == 3 && !p->steps[0].is_operator &&
        !p->steps[1].is_operator && p->steps[2].is_operator && p->steps[2].op == Operator::Add) {
        const PlanOperand& l = p->operands[p->steps[0].operand];
        PlanOperand::Kind rk = p->operands[p->steps[1].operand].kind;
        p->self_append = l.kind == PlanOperand::Kind::Variable && l.text == p->target &&
                         rk != PlanOperand::Kind::Rewrite && rk != PlanOperand::Kind::Indexed;
    }
    in.plans.insert(std::move(p), hash);
}

void build_simple_plan(Interpreter& in, const char* text, size_t len, uint32_t hash,
                       bool to_register) {
    auto p = std::make_unique<Plan>();
    p->key.assign(1, static_cast<char>(to_register ? PLAN_SIMPLE_REGISTER : PLAN_SIMPLE));
    p->key.append(text, len);
    p->simple = true;
    p->to_register = to_register;
    p->result = 0;
    // A text that cannot be planned keeps a plan that says so, so that it
    // is not examined again.
    p->unusable = true;
    Plan* kept = p.get();
    // A plan the table does not take is gone: nothing more to fill in.
    if (!in.plans.insert(std::move(p), hash)) return;
    const char* eq = static_cast<const char*>(std::memchr(text, '=', len));
    if (eq == nullptr) return;
    const char* open = static_cast<const char*>(std::memchr(text, '[', len));
    if (open != nullptr) {
        // "name=prefix[index]": the element's value is stored. The name holds
        // no quote, which would hide the index from the rewriting.
        if (to_register) return;
        if (open > eq && std::memchr(text, '"', static_cast<size_t>(eq - text)) != nullptr) return;
    }
    if (open != nullptr && open < eq) {
        // Only "prefix[index]=value" with no other bracket: the index is
        // evaluated, then the value stored into the element.
        const char* close = static_cast<const char*>(std::memchr(open, ']', len - (open - text)));
        if (close == nullptr || close + 1 >= text + len || close[1] != '=') return;
        eq = close + 1;
        if (std::memchr(eq, '[', len - (eq - text)) != nullptr) return;
        std::string element(text, static_cast<size_t>(close - text) + 1);
        if (!element_form(in, element, kept->target_element, true)) return;
        kept->indexed_target = true;
        kept->has_rewrites = true;
    }
    kept->eq_offset = static_cast<uint32_t>(eq - text);
    kept->target.assign(text, kept->eq_offset);
    std::string value(eq + 1, len - kept->eq_offset - 1);
    kept->expression = value;
    if (!value.empty() && value[0] == '"') {
        // Decoded as the tokenizer reads a one-token expression.
        std::string decoded(1, '"');
        unsigned before = in.error_count;
        const char* rest = read_literal_operand(in, value.c_str(), decoded);
        if (in.error_count != before || rest == nullptr) return;
        size_t z = decoded.find('\0');
        if (z != std::string::npos) decoded.resize(z);
        value = decoded;
    }
    kept->operands.emplace_back();
    if (value.empty()) {
        // An empty operand is a variable with the empty name.
        PlanOperand& o = kept->operands.back();
        o.kind = PlanOperand::Kind::Variable;
        o.entry = in.vars.find("", 0);
        o.missing = creations_stamp(in.vars);
    } else {
        classify_operand(in, value, kept->operands.back());
    }
    PlanOperand::Kind k = kept->operands.back().kind;
    if (k == PlanOperand::Kind::Rewrite) return;
    if (k == PlanOperand::Kind::Indexed) {
        if (kept->indexed_target) return;
        kept->has_rewrites = true;
    }
    kept->steps.push_back(PlanStep{false, Operator::Add, 0});
    if (!to_register && !kept->indexed_target)
        kept->target_entry = in.vars.find(kept->target.c_str(), kept->target.size());
    mark_quick(*kept);
    kept->unusable = false;
}

}  // namespace rill
