// The settled call and the end of a frame of numbers (fast/settled_call.hpp).
#include "fast/settled_call.hpp"

#include "base/numbers.hpp"
#include "fast/settled_operation.hpp"

namespace rill {

// Whether a bound call is settled (CallRecord::settled): checked after its
// argument has run by the general step, with @this's entry known.
void settle_call(const Interpreter& in, CallRecord& r) {
    r.settled = false;
    const Plan* p = r.settled_argument;
    if (r.bound_head == 0 || !r.settled_call || r.this_entry == nullptr || p == nullptr ||
        p->to_register || p->target_entry == nullptr || p->target_entry != r.argument_entries[0] ||
        r.bindings.size() > CallRecord::SETTLED_PARAMETERS)
        return;
    // "#" is stored before the argument is read, and the saves and the
    // stores into @this come after it.
    const VariableEntry* hash = r.hash_entry;
    const VariableEntry* at_this = r.this_entry;
    for (const PlanOperand* o : {p->quick_a, p->quick_b, p->quick_c})
        if (o != nullptr && o->kind == PlanOperand::Kind::Variable && (o->entry == hash || o->text == "#"))
            return;
    // (Nor system.io.inputblock among what it saves: its end needs no look
    // at the console's input mode.)
    const double* block = in.inputblock_cell;
    if (r.result_entry == hash || r.result_entry == at_this || r.head_entry == at_this ||
        &r.result_entry->cell == block)
        return;
    for (const CallRecord::Binding& b : r.bindings)
        if (b.parameter == hash || b.parameter == at_this || &b.parameter->cell == block) return;
    CallRecord::Settled& s = r.fast;
    s.operand = nullptr;
    if (p->simple) {
        // (bound_call_argument keeps no other single operand.)
        static const uint32_t NO_STORES = 0;
        s.operand = p->quick_a->entry;
        s.addend = -0.0;
        s.plan_stores = {&NO_STORES, 0};
    } else if (r.argument_form == SettledForm::VARIABLE_CONSTANT && p->from_cache &&
               p->quick_a->entry != nullptr &&
               (p->quick_op == Operator::Add || p->quick_op == Operator::Subtract)) {
        s.operand = p->quick_a->entry;
        s.addend = p->quick_op == Operator::Add ? p->quick_b->number : -p->quick_b->number;
        s.plan_stores = p->expr_stores;
    }
    s.argument = p->target_entry;
    s.count = static_cast<uint32_t>(r.bindings.size());
    s.saved = static_cast<int32_t>(s.count) | CallFrame::NUMBERS;
    for (size_t i = 0; i < r.bindings.size(); i++) s.parameters[i] = r.bindings[i].parameter;
    r.settled = true;
}

bool settled_on_numbers(const CallRecord& r) {
    if (!r.settled || r.result_entry->kind != KIND_NUMBER) return false;
    for (uint32_t i = 0; i < r.fast.count; i++)
        if (r.fast.parameters[i]->kind != KIND_NUMBER) return false;
    return true;
}

// A settled call (CallRecord::settled) whose every step is a number's:
// "#" a short text stored where its entry's buffer is, @this a number, the
// argument's plan the settled one holding on numbers, the head variable
// not stored into since it was bound, the depth and the memory allowing
// the call, and the result variable and every
// parameter holding numbers. Everything is checked before the first
// store; the steps and their order are those of bound_call. The frame it
// pushes says that its slots hold numbers of known entries.
bool enter_settled_call(Interpreter& in, CallRecord& r);

namespace {
// The room a settled call deeper than any before needs for its frame and
// its slots, made before it is tried again (nothing is stored yet).
[[gnu::noinline]] bool enter_with_room(Interpreter& in, CallRecord& r) {
    in.scopes.room(r.fast.count + 1);
    in.call_stack.make_room();
    return enter_settled_call(in, r);
}
}  // namespace

bool enter_settled_call(Interpreter& in, CallRecord& r) {
    if (!r.settled) return false;
    VariableEntry* this_entry = r.this_entry;
    VariableEntry* hash = r.hash_entry;
    // (A buffer of capacity bytes is there whenever the capacity is not 0.)
    if (this_entry->kind != KIND_NUMBER || hash->capacity < r.hash_words) return false;
    const Plan* p = r.arguments[0].plan;
    if (p != r.settled_argument) return false;
    const CallRecord::Settled& s = r.fast;
    double v;
    if (const VariableEntry* operand = s.operand) {
        if (!s.plan_stores.holds() || operand->kind != KIND_NUMBER) return false;
        v = operand->cell + s.addend;
    } else if (!settled_operation_value(*p, r.argument_form, v)) {
        return false;
    }
    CallStack& calls = in.call_stack;
    const size_t n = s.count;
    if (!r.head_stores.holds() || calls.size() >= static_cast<size_t>(in.call_depth_limit) ||
        call_memory(in) + r.frame_bytes > in.call_memory_limit)
        return false;
    VariableEntry* result = r.result_entry;
    if (result->kind != KIND_NUMBER) return false;
    VariableEntry* const* parameters = s.parameters;
    for (size_t i = 0; i < n; i++)
        if (parameters[i]->kind != KIND_NUMBER) return false;
    if (!in.scopes.has_room(n + 1) || !calls.has_room()) [[unlikely]]
        return enter_with_room(in, r);
    // The steps.
    const int32_t caller = truncate_to_int32(this_entry->cell);
    VariableTable::store_padded_into(hash, r.hash_padded, r.hash_text.size(), r.hash_words);
    VariableTable::store_number(s.argument, v);
    SavedVariable* slot = in.scopes.top();
    ScopeStack::save_number(slot++, result);
    if (n != 0) {
        // The first parameter receives the argument, the others 0.
        ScopeStack::save_number(slot++, parameters[0]);
        VariableTable::store_held_number(parameters[0], v);
        for (size_t i = 1; i < n; i++) {
            ScopeStack::save_number(slot++, parameters[i]);
            VariableTable::store_held_number(parameters[i], 0.0);
        }
    }
    in.scopes.commit(n + 1);
    calls.push_numbers({in.pc, caller, s.saved, 0});
    const int32_t body_head = r.parameters_of;
    in.pc = body_head + 1;
    VariableTable::store_number(this_entry, body_head);
    return true;
}

// The end of a call whose frame holds numbers of known entries
// (CallFrame::NUMBERS), as run_end_sub makes it: while "this" holds a
// number and the entries of "this" and @this are known.
bool end_number_frame(Interpreter& in, EndSubRecord& r) {
    CallStack& calls = in.call_stack;
    if (calls.empty()) return false;
    const CallFrame f = calls.back();
    const VariableEntry* source = r.this_entry;
    VariableEntry* at_this = r.at_this;
    ScopeStack& scopes = in.scopes;
    const size_t n = static_cast<size_t>(f.saved_count());
    if ((f.saved & CallFrame::NUMBERS) == 0 || source == nullptr || at_this == nullptr ||
        source->kind != KIND_NUMBER || n >= scopes.depth())
        return false;
    calls.pop_numbers();
    SavedVariable* slot = scopes.top();
    for (size_t k = 0; k < n; k++) {
        slot--;
        VariableTable::store_number(slot->entry, slot->number);
    }
    // (A parameter restored may be "this" itself: it holds a number.)
    VariableTable::store_number(slot[-1].entry, source->cell);
    scopes.drop(n + 1);
    VariableTable::store_number(at_this, static_cast<double>(static_cast<uint32_t>(f.caller_this)));
    in.pc = f.return_pc;
    return true;
}

}  // namespace rill
