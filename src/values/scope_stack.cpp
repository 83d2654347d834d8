/*
 * Saves variable values on a stack and later writes them back or replaces them with a result. The
 * header's inline methods handle numbers with a known entry and pass strings, missing variables
 * and slots not yet made to the code here. A slot refers to its variable by entry pointer, or by
 * name if there was none, so an entry must stay at its address while a slot points to it.
 */
#include "values/scope_stack.hpp"

#include "values/variable_table.hpp"

namespace rill {


void ScopeStack::save_any(const char* name, size_t len, VariableEntry* e) {
    SavedVariable& slot = push();
    // The name is needed only to create the variable when it is restored.
    if (e == nullptr) slot.name.assign(name, len);
    // Written even when null: a reused slot still holds its last entry, and the pops test this
    // field first.
    slot.entry = e;
    if (e == nullptr) {
        slot.kind = KIND_NUMBER;
        slot.number = 0.0;
    } else if (e->kind == KIND_NUMBER) {
        slot.kind = KIND_NUMBER;
        slot.number = e->cell;
    } else {
        slot.kind = KIND_STRING;
        slot.text.assign(e->text, e->text_length);
    }
}

// With depth 3, 4 slots allocated and k 3, two are added. Adding may move the slots, so earlier
// pointers from room or top become invalid.
void ScopeStack::grow(size_t k) {
    while (allocated_ - depth_ < k) {
        slots_.emplace_back();
        allocated_++;
    }
}

void ScopeStack::save_text(SavedVariable& slot, const VariableEntry* e) {
    slot.kind = KIND_STRING;
    slot.text.assign(e->text, e->text_length);
}

void ScopeStack::save_variable(VariableTable& vars, const char* name, size_t len) {
    save_entry(name, len, vars.find(name, len));
}

void ScopeStack::save_variable(VariableTable& vars, const char* name) {
    save_variable(vars, name, std::strlen(name));
}

void ScopeStack::restore_any(VariableTable& vars) {
    if (depth_ == 0) return;
    SavedVariable& slot = slots_[--depth_];
    if (slot.entry != nullptr) {
        if (slot.kind == KIND_NUMBER)
            VariableTable::store_number(slot.entry, slot.number);
        else
            VariableTable::store_string(slot.entry, slot.text.c_str(), slot.text.size());
        return;
    }
    // A variable missing at the save comes back as the number 0; it is not removed.
    if (slot.kind == KIND_NUMBER)
        vars.set_number(slot.name.c_str(), slot.name.size(), slot.number);
    else
        vars.set_string(slot.name.c_str(), slot.name.size(), slot.text.c_str(), slot.text.size());
}

void ScopeStack::deliver_result(VariableTable& vars, const char* source) {
    deliver_entry(vars, vars.find(source));
}

void ScopeStack::deliver_any(VariableTable& vars, const VariableEntry* source) {
    if (depth_ == 0) return;
    SavedVariable& slot = slots_[--depth_];
    VariableEntry* e = slot.entry;
    // The variable may have been created since the save, so it is looked up again before a new one
    // is made.
    if (e == nullptr) e = vars.find(slot.name.c_str(), slot.name.size());
    if (e == nullptr) {
        if (source == nullptr || source->kind == KIND_NUMBER)
            vars.set_number(slot.name.c_str(), slot.name.size(), source ? source->cell : 0.0);
        else
            vars.set_string(slot.name.c_str(), slot.name.size(), source->text, source->text_length);
        return;
    }
    VariableTable::store_value(e, source);
}

}  // namespace rill
