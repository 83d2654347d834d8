// The saved values that make subroutine parameters and result variables
// behave as locals: a call pushes one slot per saved variable, the end of
// the subroutine pops them. Slots and their buffers are reused.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/constants.hpp"
#include "values/variable_table.hpp"

namespace rill {

class VariableTable;
struct VariableEntry;

struct SavedVariable {
    VariableEntry* entry = nullptr;  // the variable's entry, when it existed
    int kind = KIND_NUMBER;
    double number = 0.0;
    std::string name;
    std::string text;  // keeps its capacity between uses
};

class ScopeStack {
public:
    // Pushes a copy of the variable's current value (a missing variable is
    // saved as the number 0).
    void save_variable(VariableTable& vars, const char* name);
    void save_variable(VariableTable& vars, const char* name, size_t len);
    // The same for a variable whose entry the caller holds (nullptr when it
    // is missing). A number in a slot made before is saved inline.
    void save_entry(const char* name, size_t len, VariableEntry* entry) {
        if (entry != nullptr && entry->kind == KIND_NUMBER && depth_ < allocated_) {
            SavedVariable& slot = slots_[depth_++];
            slot.entry = entry;
            slot.kind = KIND_NUMBER;
            slot.number = entry->cell;
            return;
        }
        save_any(name, len, entry);
    }
    // The same for an entry known to exist.
    void save_entry(VariableEntry* entry) { save_entry(nullptr, 0, entry); }
    // k consecutive slots above the top for saves into them (save_into),
    // pushed by commit(k) once filled.
    SavedVariable* room(size_t k) {
        if (allocated_ - depth_ < k) grow(k);
        return slots_.data() + depth_;
    }
    void commit(size_t k) { depth_ += k; }
    bool has_room(size_t k) const { return allocated_ - depth_ >= k; }
    // save_into for an entry known to hold a number.
    static void save_number(SavedVariable* slot, const VariableEntry* entry) {
        slot->entry = const_cast<VariableEntry*>(entry);
        slot->kind = KIND_NUMBER;
        slot->number = entry->cell;
    }
    // save_entry for an entry known to exist, into a slot room gave.
    static void save_into(SavedVariable* slot, VariableEntry* entry) {
        slot->entry = entry;
        if (entry->kind == KIND_NUMBER) {
            slot->kind = KIND_NUMBER;
            slot->number = entry->cell;
        } else {
            save_text(*slot, entry);
        }
    }
    // Pops the top slot and stores its value back under its name (a number
    // into a known entry inline).
    void restore_variable(VariableTable& vars) {
        if (depth_ != 0) {
            SavedVariable& slot = slots_[depth_ - 1];
            if (slot.entry != nullptr && slot.kind == KIND_NUMBER) {
                depth_--;
                VariableTable::store_number(slot.entry, slot.number);
                return;
            }
        }
        restore_any(vars);
    }
    // Pops the top n slots, the top first, each as restore_variable does.
    void restore_variables(VariableTable& vars, int32_t n) {
        size_t d = depth_;
        SavedVariable* slots = slots_.data();
        for (; n > 0 && d != 0; n--) {
            SavedVariable& slot = slots[d - 1];
            if (slot.entry != nullptr && slot.kind == KIND_NUMBER) {
                d--;
                VariableTable::store_number(slot.entry, slot.number);
            } else {
                depth_ = d;
                restore_any(vars);
                d = depth_;
            }
        }
        depth_ = d;
    }
    // Pops the top slot; its variable receives the current value of source.
    void deliver_result(VariableTable& vars, const char* source);
    // The same with the source's entry (nullptr when it is missing); a
    // number into a known entry inline.
    void deliver_entry(VariableTable& vars, const VariableEntry* source) {
        if (depth_ != 0 && source != nullptr && source->kind == KIND_NUMBER) {
            SavedVariable& slot = slots_[depth_ - 1];
            if (slot.entry != nullptr) {
                depth_--;
                VariableTable::store_number(slot.entry, source->cell);
                return;
            }
        }
        deliver_any(vars, source);
    }

    size_t depth() const { return depth_; }
    // The bytes a slot in use holds beyond itself: the text it saved, and
    // the name kept to make a missing variable again.
    static size_t text_bytes(const SavedVariable& s) {
        size_t n = 0;
        if (s.kind == KIND_STRING) n += s.text.size();
        if (s.entry == nullptr) n += s.name.size();
        return n;
    }
    // The same for slots from..from + k - 1.
    size_t text_bytes(size_t from, size_t k) const {
        size_t n = 0;
        for (size_t i = from; i < from + k; i++) n += text_bytes(slots_[i]);
        return n;
    }
    // The slot above the top one, and the pop of the top k slots whose
    // values the caller has stored back.
    SavedVariable* top() { return slots_.data() + depth_; }
    void drop(size_t k) { depth_ -= k; }
    size_t allocated() const { return allocated_; }
    void reset() { depth_ = 0; }

private:
    void save_any(const char* name, size_t len, VariableEntry* entry);
    void grow(size_t k);
    static void save_text(SavedVariable& slot, const VariableEntry* entry);
    void restore_any(VariableTable& vars);
    void deliver_any(VariableTable& vars, const VariableEntry* source);
    SavedVariable& push() {
        if (depth_ == allocated_) {
            slots_.emplace_back();
            allocated_++;
        }
        return slots_[depth_++];
    }
    std::vector<SavedVariable> slots_;  // slots above depth_ keep their buffers
    size_t depth_ = 0;
    size_t allocated_ = 0;  // slots_.size(), kept for the inline tests
};

}  // namespace rill
