#include "values/scope_stack.hpp"

#include "values/variable_table.hpp"

namespace rill {

void ScopeStack::save_variable(VariableTable& vars, const char* name) {
    if (depth_ == slots_.size()) slots_.push_back(std::make_unique<SavedVariable>());
    SavedVariable& slot = *slots_[depth_++];
    slot.name.assign(name);
    VariableEntry* e = vars.find(name);
    if (e == nullptr) {
        slot.kind = KIND_NUMBER;
        slot.number = 0.0;
    } else if (e->kind == KIND_NUMBER) {
        slot.kind = KIND_NUMBER;
        slot.number = *e->number;
    } else {
        slot.kind = KIND_STRING;
        slot.text.assign(e->text, e->text_length);
    }
}

void ScopeStack::restore_variable(VariableTable& vars) {
    if (depth_ == 0) return;
    SavedVariable& slot = *slots_[--depth_];
    if (slot.kind == KIND_NUMBER)
        vars.set_number(slot.name.c_str(), slot.name.size(), slot.number);
    else
        vars.set_string(slot.name.c_str(), slot.name.size(), slot.text.c_str(), slot.text.size());
}

void ScopeStack::deliver_result(VariableTable& vars, const char* source) {
    if (depth_ == 0) return;
    SavedVariable& slot = *slots_[--depth_];
    vars.copy_variable(slot.name.c_str(), source);
}

}  // namespace rill
