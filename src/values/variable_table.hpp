// The single global store of named values: script variables, array
// elements, labels, system variables, result variables and the postfix
// cache entries. Entries are never removed before clear_variables, so an
// entry's address, and the address of its number cell, stay valid until
// then.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/constants.hpp"
#include "values/variant.hpp"

namespace rill {

struct VariableEntry;

// What every store and read of a number touches, in one 16-byte piece: the
// head of every variable, and the whole of an element kept in its array's
// dense store. An element's cell is absent (all bytes zero: not made yet),
// a number, or forwards to the element's full entry (made once the element
// holds a string or someone asks for it by name); a full entry's head holds
// a number or a string.
constexpr int KIND_ABSENT = 0;
constexpr int KIND_FORWARD = 3;
struct ValueCell {
    // The number cell: a head of kind KIND_NUMBER holds its number here.
    // It stays where it is while the variable exists (plans and the console
    // keep its address), and holds 0 until a number is first stored. A
    // forwarding cell holds the full entry's address in its bytes instead
    // (full(), forward_to(): a pointer never read as a double, nor the
    // cell's double as a pointer, so stores of numbers alias no pointer).
    double cell = 0.0;
    int kind = KIND_NUMBER;  // which buffer holds the value
    // Counts the stores into the variable, so that what was derived from
    // its value (a parsed postfix form) can tell whether it still holds.
    uint32_t version = 0;

    VariableEntry* full() const {
        VariableEntry* e;
        std::memcpy(&e, &cell, sizeof e);
        return e;
    }
    void forward_to(VariableEntry* e) {
        std::memcpy(&cell, &e, sizeof e);
        kind = KIND_FORWARD;
    }
};
static_assert(sizeof(ValueCell) == 16, "cells of 16 bytes: see above");

// A variable: its head, then its name and text. With entries of 48 bytes
// (made in blocks of 256) the head never crosses a 64-byte line. The full
// entry of an array element has no name of its own (name is null): its
// name is its array's prefix and its key.
struct VariableEntry : ValueCell {
    char* name = nullptr;      // the table's own copy of the key
    uint32_t name_length = 0;  // bytes of the name
    uint32_t hash = 0;
    uint32_t capacity = 0;     // bytes of the text buffer, when there is one
    uint32_t text_length = 0;  // bytes of the stored text
    char* text = nullptr;      // string value, zero-terminated; may be absent
};
static_assert(sizeof(VariableEntry) == 48, "entries of 48 bytes: see above");

// Keys below this are an element's integer keys kept by number.
constexpr uint32_t ELEMENT_KEY_LIMIT = 4294967295u;

// The elements of one array whose keys are integers below
// ELEMENT_KEY_LIMIT, whose names are the array's prefix (its name and its
// '['), a double quote, the key's decimal digits (no leading zero), a double
// quote and ']': kept by number, with no name, as cells in segments.
// Segment s holds the 2^s keys from 2^s - 1 on, so that the store grows by
// doubling and a cell, once made, never moves. A segment is made while the
// array stays dense: a small one always, a larger one once the array has at
// least a quarter as many elements as the segment has cells. The elements
// of a segment not made are kept sparse, as full entries by number, and
// move into the segment when it is made.
struct ElementStore {
    static constexpr int SEGMENTS = 32;
    static constexpr size_t SMALL_SEGMENT = 1024;  // cells of a segment always made
    std::string prefix;
    size_t count = 0;  // elements of the array kept here
    ValueCell* segments[SEGMENTS] = {};
    std::unordered_map<uint32_t, VariableEntry*> sparse;
};

class VariableTable {
public:
    VariableTable();
    ~VariableTable();
    VariableTable(const VariableTable&) = delete;
    VariableTable& operator=(const VariableTable&) = delete;

    // The value register that stores directed away from the table receive.
    Variant result_register;

    // Stores a string (text as given, cut at MAX_TEXT). Returns the entry's
    // text buffer, or nullptr when to_register sends it to the register.
    char* set_string(const char* name, const char* text, bool to_register = false);
    char* set_string(const char* name, size_t name_len, const char* text, size_t text_len,
                     bool to_register = false);
    // Stores a number. Returns the entry's stable number cell, or nullptr
    // when to_register sends it to the register.
    double* set_number(const char* name, double v, bool to_register = false);
    double* set_number(const char* name, size_t name_len, double v, bool to_register = false);

    // The value as text: the stored text of a string; a number formatted
    // "%.13g" into the shared number text; the empty text for a missing
    // name. Never creates the name.
    const char* get_text(const char* name);
    // The number of a number variable, 0 for a string or a missing name.
    double get_number(const char* name);

    // The existence test: the entry, or nullptr.
    VariableEntry* find(const char* name) const;
    VariableEntry* find(const char* name, size_t name_len) const;
    VariableEntry* find(const char* name, size_t name_len, uint32_t hash) const;

    // Inserts a string entry known to be absent; an existing entry is left
    // unchanged. Returns the text buffer of the entry (new or existing).
    char* insert_string(const char* name, const char* text);

    // The destination takes the source's current value (0 when missing).
    void copy_variable(const char* destination, const char* source);

    // Removes every entry.
    void clear();

    // Entry-level stores, used where the caller already holds the entry.
    static void store_string(VariableEntry* e, const char* text, size_t len);
    // The same for a text of fewer than PADDED bytes kept zero-padded to
    // PADDED: copied as whole words (the terminator with them) while the
    // buffer holds them.
    static constexpr size_t PADDED = 16;
    static void store_padded_string(VariableEntry* e, const char* padded, size_t len) {
        size_t words = (len & ~static_cast<size_t>(7)) + 8;  // the capacity rule: 8 or 16
        if (len < PADDED && e->text != nullptr && e->capacity >= words)
            store_padded_into(e, padded, len, words);
        else
            store_string(e, padded, len);
    }
    // The same for a text shorter than PADDED whose entry's buffer is known
    // to hold words bytes (8 or 16, by the capacity rule).
    static void store_padded_into(VariableEntry* e, const char* padded, size_t len, size_t words) {
        e->kind = KIND_STRING;
        e->version++;
        std::memcpy(e->text, padded, 8);
        if (words == 16) std::memcpy(e->text + 8, padded + 8, 8);
        e->text_length = static_cast<uint32_t>(len);
    }
    static double* store_number(ValueCell* e, double v) {
        e->kind = KIND_NUMBER;
        e->version++;
        e->cell = v;
        return &e->cell;
    }
    // The same for an entry known to hold a number.
    static void store_held_number(ValueCell* e, double v) {
        e->version++;
        e->cell = v;
    }
    // e takes source's current value: the number 0 when source is nullptr
    // (a missing variable); a string copied unless e is source itself.
    static void store_value(VariableEntry* e, const VariableEntry* source) {
        if (source == nullptr)
            store_number(e, 0.0);
        else if (source->kind == KIND_NUMBER)
            store_number(e, source->cell);
        else if (source != e)
            store_string(e, source->text, source->text_length);
    }
    // Appends to a string entry's text, cut at MAX_TEXT, growing its buffer
    // by the capacity rule.
    static void append_string(VariableEntry* e, const char* text, size_t len);
    // Finds or creates the entry of a name (created as the number 0 without
    // a number cell allocated yet only through the store calls).
    VariableEntry* find_or_create(const char* name, size_t name_len, uint32_t hash);
    // set_number for a name whose hash is known, in one search of the
    // table; returns the entry.
    VariableEntry* set_number_entry(const char* name, size_t name_len, uint32_t hash, double v);

    // Variables in the table, array elements included.
    size_t size() const { return count_ + element_count_; }

    // Calls f(name) with the name of every variable, in no particular order
    // (an element's name built for the call, valid during it).
    template <class F>
    void for_each_name(F f) const {
        for (const VariableEntry* e : slots_)
            if (e != nullptr) f(std::string_view(e->name, e->name_length));
        std::string name;
        for (const auto& s : stores_) {
            for (int seg = 0; seg < ElementStore::SEGMENTS; seg++) {
                const ValueCell* cells = s->segments[seg];
                if (cells == nullptr) continue;
                uint64_t first = (uint64_t{1} << seg) - 1;
                for (uint64_t i = 0; i < (uint64_t{1} << seg); i++)
                    if (cells[i].kind != KIND_ABSENT) f(element_name(name, *s, static_cast<uint32_t>(first + i)));
            }
            for (const auto& kv : s->sparse) f(element_name(name, *s, kv.first));
        }
    }
    // The name of the element of key k of store s, built into name.
    static std::string_view element_name(std::string& name, const ElementStore& s, uint32_t k);

    // The element store of the array whose prefix (name and '[') is given,
    // made on first use; it stays (emptied by clear) while the table lives.
    ElementStore* element_store(const char* prefix, size_t len);
    // The element of key k (below ELEMENT_KEY_LIMIT), or nullptr when it is
    // missing: a cell holding a number, or the head of its full entry
    // (kind KIND_NUMBER or KIND_STRING; a head of kind KIND_STRING is
    // always a full entry's).
    [[gnu::always_inline]] static ValueCell* element(const ElementStore& s, uint32_t k) {
        uint32_t n = k + 1;
        int seg = 31 - __builtin_clz(n);
        ValueCell* cells = s.segments[seg];
        if (cells == nullptr) return sparse_element(s, k);
        ValueCell* c = cells + (n - (uint32_t{1} << seg));
        if (c->kind == KIND_NUMBER) return c;
        return c->kind == KIND_FORWARD ? c->full() : nullptr;
    }
    // The same, made as the number 0 when missing.
    ValueCell* make_element(ElementStore& s, uint32_t k);
    // The full entry of the element of key k (made, as the number 0, when
    // missing and create is set; else nullptr for a missing element).
    VariableEntry* element_entry(ElementStore& s, uint32_t k, bool create);
    // The full entry behind an element's head as element() gives it.
    VariableEntry* full_entry(ElementStore& s, uint32_t k, ValueCell* c) {
        if (c->kind == KIND_STRING) return static_cast<VariableEntry*>(c);
        return element_entry(s, k, true);
    }
    // Whether name is an element's kept by number: then prefix_len is the
    // length of its array's prefix and key its key.
    static bool element_key(const char* name, size_t len, size_t& prefix_len, uint32_t& key) {
        // The shortest such name is ["0"]; any other name is turned away
        // by its last two bytes.
        if (len < 5 || name[len - 1] != ']' || name[len - 2] != '"') [[likely]]
            return false;
        return parse_element_key(name, len, prefix_len, key);
    }

    // Bumped by every clear, so that remembered entries can be checked.
    const uint64_t& generation() const { return generation_; }
    // Entries created so far since the last clear: while it is unchanged, a
    // name found missing is still missing.
    const uint64_t& creations() const { return creations_; }

    static uint32_t hash_name(const char* name, size_t len);
    // The hash of a name continued over more bytes: hash_name(a + b) is
    // hash_more(hash_name(a), b).
    static constexpr uint32_t HASH_START = 2166136261u;
    static uint32_t hash_more(uint32_t h, const char* bytes, size_t len) {
        // FNV-1a over the bytes.
        for (size_t i = 0; i < len; i++) {
            h ^= static_cast<unsigned char>(bytes[i]);
            h *= 16777619u;
        }
        return h;
    }

    // The shared number text of get_text.
    char number_text[NUMBER_TEXT_SIZE];

private:
    static bool parse_element_key(const char* name, size_t len, size_t& prefix_len, uint32_t& key);
    // The head of a variable for a read (an element's where it is kept).
    const ValueCell* read(const char* name) const;
    static ValueCell* sparse_element(const ElementStore& s, uint32_t k);
    ElementStore* find_store(const char* prefix, size_t len) const;
    // The full entry of an element named by name (made when create is set).
    VariableEntry* element_by_name(const char* name, size_t prefix_len, uint32_t key, bool create);
    ValueCell* segment_for(ElementStore& s, uint32_t k, bool create);
    VariableEntry* new_entry();
    void element_created(ElementStore& s) {
        s.count++;
        element_count_++;
        creations_++;
    }
    void grow();
    VariableEntry* create(const char* name, size_t name_len, uint32_t hash);
    // The new entry of a name in a free slot (the table has room).
    VariableEntry* place(const char* name, size_t name_len, uint32_t hash, size_t slot);

    std::vector<VariableEntry*> slots_;  // open addressing, power of two
    size_t count_ = 0;  // named entries
    uint64_t generation_ = 0;
    uint64_t creations_ = 0;
    // Entries live in fixed blocks so that their addresses never move.
    std::vector<std::unique_ptr<VariableEntry[]>> blocks_;
    size_t block_used_ = 0;
    // Names are kept in chunks freed together by clear.
    char* name_copy(const char* name, size_t len);
    std::vector<std::unique_ptr<char[]>> name_chunks_;  // many short names each
    std::vector<std::unique_ptr<char[]>> name_blocks_;  // one long name each
    size_t name_room_ = 0;  // bytes left in the last chunk
    char* name_next_ = nullptr;
    // The element stores, by their arrays' prefixes.
    std::vector<std::unique_ptr<ElementStore>> stores_;
    std::vector<ElementStore*> store_slots_;  // open addressing by prefix
    size_t element_count_ = 0;
};

// The capacity rule for a text of len bytes: len with its three lowest bits
// cleared, plus 8.
inline uint32_t text_capacity_for(size_t len) {
    return static_cast<uint32_t>((len & ~static_cast<size_t>(7)) + 8);
}

}  // namespace rill
