/*
 * Keeps a program's variables by name and finds, makes, stores and clears them. A name ending in a
 * decimal key, as a["12"], goes to the element store of its prefix; other names go to a hash table
 * of entry pointers searched by linear probing. A store keeps its elements as compact cells in
 * segments of doubling size, or as full entries in a sparse map while the keys lie too far apart.
 * Full entries of both sorts come from the same blocks and do not move, so growing the table moves
 * pointers only. clear() releases them together and makes earlier entry pointers invalid.
 */
#include "values/variable_table.hpp"

#include <sys/mman.h>

#include <charconv>
#include <cstdlib>
#include <new>

#include "base/text.hpp"
#include "platform/number_format.hpp"

namespace rill {

namespace {

// Segments from this size on (a million cells) are mapped on their own and
// offered huge pages: a large array then takes a page fault per 2 MB it
// fills instead of one per 4 KB. Pages never written are still never
// touched; a smaller array keeps small pages, so that what it holds beyond
// its last element stays out of memory.
constexpr size_t MAPPED_SEGMENT_BYTES = size_t{16} << 20;
// Must stay a power of two: make_segment rounds addresses with this number less one as a bit mask.
constexpr size_t HUGE_PAGE_BYTES = size_t{2} << 20;

// The zeroed cells of a new segment of size cells, or nullptr when the
// memory cannot be had.
ValueCell* make_segment(size_t size) {
    size_t bytes = size * sizeof(ValueCell);
    // calloc and an anonymous mapping both give zeroed memory, which segment_for relies on.
    // drop_segment repeats this size test to choose the matching release, so the two tests must
    // agree.
    if (bytes < MAPPED_SEGMENT_BYTES) return static_cast<ValueCell*>(std::calloc(size, sizeof(ValueCell)));
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    // (Advice only: where huge pages are off, the segment keeps small ones.)
    uintptr_t first = (reinterpret_cast<uintptr_t>(p) + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
    // The start is rounded up and the end down, so the advice covers whole huge pages inside the
    // mapping. A mapping of 16 MB at address 3 MB runs to 19 MB; the advised range is then 4 MB to
    // 18 MB.
    uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(HUGE_PAGE_BYTES - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    return static_cast<ValueCell*>(p);
}

// size must be the number of cells the segment was made with, as it alone decides between free and
// munmap. nullptr is accepted because clear() passes the segments that were not made too.
void drop_segment(ValueCell* cells, size_t size) {
    if (cells == nullptr) return;
    size_t bytes = size * sizeof(ValueCell);
    if (bytes < MAPPED_SEGMENT_BYTES)
        std::free(cells);
    else
        munmap(cells, bytes);
}

}  // namespace

namespace {
// Entries are taken from arrays of this fixed length that are not resized, which is what keeps
// their addresses stable.
constexpr size_t BLOCK_ENTRIES = 256;
// A power of two, kept so by the doubling in grow(), since the searches use the size less one as a
// mask.
constexpr size_t INITIAL_SLOTS = 256;

// Memory is requested again until it is granted.
template <typename T>
T* allocate_retrying(size_t n) {
    // A failed nothrow new has already called the installed new handler, so a handler that ends
    // the run also ends this loop. Callers get no nullptr to test. Memory for char comes
    // uninitialised.
    for (;;) {
        T* p = new (std::nothrow) T[n];
        if (p != nullptr) return p;
    }
}
}  // namespace

VariableTable::VariableTable() : slots_(INITIAL_SLOTS, nullptr) { number_text[0] = 0; }

// The texts of the entries and the segments are raw pointers, so clear() must release them while
// the blocks and stores that hold them still exist.
VariableTable::~VariableTable() { clear(); }

uint32_t VariableTable::hash_name(const char* name, size_t len) { return hash_more(HASH_START, name, len); }

// hash must be hash_name of the same bytes; it is not used when the name is an element's. Returns
// nullptr for a missing variable.
VariableEntry* VariableTable::find(const char* name, size_t name_len, uint32_t hash) const {
    size_t prefix_len;
    uint32_t key;
    // Asking for an element by name gives it a full entry (the store's
    // cells are not kept by those who ask by name).
    if (element_key(name, name_len, prefix_len, key))
        return const_cast<VariableTable*>(this)->element_by_name(name, prefix_len, key, false);
    size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    for (;;) {
        VariableEntry* e = slots_[i];
        // An entry is placed in the first free slot from its home slot on, so a free slot on the
        // way proves the name absent. The load limit in create() leaves free slots, without which
        // a search for a missing name would not end.
        if (e == nullptr) return nullptr;
        // The hash and length turn away nearly all other names cheaply; the bytes decide, since
        // different names can share a hash.
        if (e->hash == hash && e->name_length == name_len &&
            std::memcmp(e->name, name, name_len) == 0)
            return e;
        // The mask wraps the search: in a table of 256 slots, slot 255 is followed by slot 0.
        i = (i + 1) & mask;
    }
}

VariableEntry* VariableTable::find(const char* name, size_t name_len) const {
    return find(name, name_len, hash_name(name, name_len));
}

VariableEntry* VariableTable::find(const char* name) const {
    return find(name, std::strlen(name));
}

void VariableTable::grow() {
    std::vector<VariableEntry*> old;
    // The swap leaves slots_ empty and keeps the old pointers at hand while they are placed again.
    old.swap(slots_);
    slots_.assign(old.size() * 2, nullptr);
    size_t mask = slots_.size() - 1;
    for (VariableEntry* e : old) {
        if (e == nullptr) continue;
        // The hash kept in the entry saves hashing the name again. A hash of 300 has home slot 44
        // among 256 slots and slot 300 among 512.
        size_t i = e->hash & mask;
        while (slots_[i] != nullptr) i = (i + 1) & mask;
        slots_[i] = e;
    }
}

[[gnu::always_inline]] inline VariableEntry* VariableTable::new_entry() {
    // The test for no block is needed of its own: at the start and after clear(), block_used_ is 0
    // and would not show that a block is missing.
    if (blocks_.empty() || block_used_ == BLOCK_ENTRIES) {
        blocks_.emplace_back(allocate_retrying<VariableEntry>(BLOCK_ENTRIES));
        block_used_ = 0;
    }
    return &blocks_.back()[block_used_++];
}

// The slot must be free and the load limit already checked. Kind and value are left for the caller
// to set.
[[gnu::always_inline]] inline VariableEntry* VariableTable::place(const char* name, size_t name_len, uint32_t hash, size_t slot) {
    VariableEntry* e = new_entry();
    e->name = name_copy(name, name_len);
    e->name_length = static_cast<uint32_t>(name_len);
    e->hash = hash;
    slots_[slot] = e;
    count_++;
    creations_++;
    return e;
}

// The caller must know that the name is absent: nothing here looks for it, and a second entry of
// the same name would leave one of the two out of reach.
VariableEntry* VariableTable::create(const char* name, size_t name_len, uint32_t hash) {
    // Keeps the table at most three quarters full: 256 slots take 192 entries, and the 193rd
    // doubles them first. Growth comes before the slot is chosen because it changes the mask and
    // every home slot.
    if ((count_ + 1) * 4 > slots_.size() * 3) grow();
    size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i] != nullptr) i = (i + 1) & mask;
    return place(name, name_len, hash, i);
}

VariableEntry* VariableTable::find_or_create(const char* name, size_t name_len, uint32_t hash) {
    size_t prefix_len;
    uint32_t key;
    if (element_key(name, name_len, prefix_len, key)) return element_by_name(name, prefix_len, key, true);
    // The same hash serves the search and the making, so the name is hashed once by the caller.
    VariableEntry* e = find(name, name_len, hash);
    if (e != nullptr) return e;
    e = create(name, name_len, hash);
    e->kind = KIND_NUMBER;
    e->cell = 0.0;
    return e;
}

// Joins search and creation in one pass over the slots, where find() followed by create() would
// walk them twice.
VariableEntry* VariableTable::set_number_entry(const char* name, size_t name_len, uint32_t hash,
                                               double v) {
    size_t prefix_len;
    uint32_t key;
    if (element_key(name, name_len, prefix_len, key)) {
        VariableEntry* e = element_by_name(name, prefix_len, key, true);
        store_number(e, v);
        return e;
    }
    // Grown before the search, since the free slot it ends at is used directly and growth
    // afterwards would make that index meaningless. The table may therefore grow even when the
    // name turns out to exist.
    if ((count_ + 1) * 4 > slots_.size() * 3) grow();
    size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    for (;;) {
        VariableEntry* e = slots_[i];
        if (e == nullptr) break;
        if (e->hash == hash && e->name_length == name_len && std::memcmp(e->name, name, name_len) == 0) {
            store_number(e, v);
            return e;
        }
        i = (i + 1) & mask;
    }
    // Made in the free slot the search ended at.
    VariableEntry* e = place(name, name_len, hash, i);
    e->kind = KIND_NUMBER;
    e->cell = v;
    return e;
}

// Text beyond MAX_TEXT bytes is cut off. The buffer is replaced only when too small, so a shorter
// text leaves the capacity as it was.
void VariableTable::store_string(VariableEntry* e, const char* text, size_t len) {
    if (len > static_cast<size_t>(MAX_TEXT)) len = MAX_TEXT;
    // The capacity has to count the closing zero as well, which goes at text[len].
    uint32_t needed = text_capacity_for(len);
    e->kind = KIND_STRING;
    // Raised at each store, even when the new text equals the old one.
    e->version++;
    if (e->text == nullptr) {
        e->capacity = needed;
        e->text = allocate_retrying<char>(needed);
    } else if (e->capacity < needed) {
        delete[] e->text;
        e->capacity = needed;
        e->text = allocate_retrying<char>(needed);
    }
    std::memmove(e->text, text, len);
    e->text[len] = 0;
    e->text_length = static_cast<uint32_t>(len);
}

// The entry must already hold text: its kind is neither tested nor set here.
void VariableTable::append_string(VariableEntry* e, const char* text, size_t len) {
    size_t have = e->text_length;
    // The joined text is held to MAX_TEXT: with 3 bytes left below the limit, an addition of 10
    // bytes is cut to its first 3.
    if (len > static_cast<size_t>(MAX_TEXT) - have) len = MAX_TEXT - have;
    size_t total = have + len;
    uint32_t needed = text_capacity_for(total);
    e->version++;
    if (e->capacity < needed) {
        char* grown = allocate_retrying<char>(needed);
        // Only the bytes in use are carried over; the closing zero is written anew after the
        // addition.
        std::memcpy(grown, e->text, have);
        delete[] e->text;
        e->text = grown;
        e->capacity = needed;
    }
    std::memmove(e->text + have, text, len);
    e->text[total] = 0;
    e->text_length = static_cast<uint32_t>(total);
}

// Copies the name because the caller's bytes need not outlive the call nor end in a zero. Copies
// are not freed one by one; clear() releases them all.
char* VariableTable::name_copy(const char* name, size_t len) {
    constexpr size_t CHUNK = 64 * 1024;
    size_t need = len + 1;
    char* p;
    // The limit is 16384 bytes with the closing zero. It bounds the waste: when a name does not
    // fit and a new chunk is begun, fewer than 16384 bytes of the old one are left unused.
    if (need > CHUNK / 4) {
        // A long name gets a block of its own.
        name_blocks_.emplace_back(allocate_retrying<char>(need));
        p = name_blocks_.back().get();
    } else {
        if (need > name_room_) {
            name_chunks_.emplace_back(allocate_retrying<char>(CHUNK));
            name_next_ = name_chunks_.back().get();
            name_room_ = CHUNK;
        }
        p = name_next_;
        name_next_ += need;
        name_room_ -= need;
    }
    std::memcpy(p, name, len);
    p[len] = 0;
    return p;
}

// Returns the entry's own buffer, which a later store of longer text may replace. With to_register
// the value goes to the result register, the name is ignored and nullptr is returned.
char* VariableTable::set_string(const char* name, size_t name_len, const char* text,
                                size_t text_len, bool to_register) {
    if (to_register) {
        result_register.set_string(text, text_len);
        return nullptr;
    }
    size_t prefix_len;
    uint32_t key;
    if (element_key(name, name_len, prefix_len, key)) {
        VariableEntry* e = element_by_name(name, prefix_len, key, true);
        store_string(e, text, text_len);
        return e->text;
    }
    uint32_t h = hash_name(name, name_len);
    VariableEntry* e = find(name, name_len, h);
    if (e == nullptr) {
        // Cut before the capacity is worked out, as this path fills the new entry itself instead
        // of going through store_string.
        if (text_len > static_cast<size_t>(MAX_TEXT)) text_len = MAX_TEXT;
        e = create(name, name_len, h);
        e->kind = KIND_STRING;
        e->capacity = text_capacity_for(text_len);
        e->text = allocate_retrying<char>(e->capacity);
        std::memcpy(e->text, text, text_len);
        e->text[text_len] = 0;
        e->text_length = static_cast<uint32_t>(text_len);
        return e->text;
    }
    store_string(e, text, text_len);
    return e->text;
}

char* VariableTable::set_string(const char* name, const char* text, bool to_register) {
    return set_string(name, std::strlen(name), text, std::strlen(text), to_register);
}

// Returns the address of the stored number, or nullptr when it went to the result register.
double* VariableTable::set_number(const char* name, size_t name_len, double v, bool to_register) {
    if (to_register) {
        result_register.set_number(v);
        return nullptr;
    }
    size_t prefix_len;
    uint32_t key;
    if (element_key(name, name_len, prefix_len, key))
        return store_number(element_by_name(name, prefix_len, key, true), v);
    uint32_t h = hash_name(name, name_len);
    VariableEntry* e = find(name, name_len, h);
    if (e == nullptr) {
        e = create(name, name_len, h);
        e->kind = KIND_NUMBER;
        e->cell = v;
        return &e->cell;
    }
    return store_number(e, v);
}

double* VariableTable::set_number(const char* name, double v, bool to_register) {
    return set_number(name, std::strlen(name), v, to_register);
}

// Returns nullptr for a missing variable. The result may be a compact cell and not a full entry,
// so its kind must be tested before anything beyond the number is used.
const ValueCell* VariableTable::read(const char* name) const {
    size_t len = std::strlen(name);
    size_t prefix_len;
    uint32_t key;
    if (element_key(name, len, prefix_len, key)) {
        // Read where it is kept: no full entry is made for a read.
        const ElementStore* s = find_store(name, prefix_len);
        return s == nullptr ? nullptr : element(*s, key);
    }
    return find(name, len);
}

// The text of a number or a missing variable lies in number_text, which the next such call
// overwrites. A string's text is the entry's own buffer.
const char* VariableTable::get_text(const char* name) {
    const ValueCell* e = read(name);
    if (e == nullptr) {
        number_text[0] = 0;
        return number_text;
    }
    // The cast holds because text is kept only in full entries; a compact cell is absent, a number
    // or a forward to its entry.
    if (e->kind == KIND_STRING) return static_cast<const VariableEntry*>(e)->text;
    format_g13(number_text, sizeof number_text, e->cell);
    return number_text;
}

// Text is not converted: a string variable gives 0, just as a missing one does.
double VariableTable::get_number(const char* name) {
    const ValueCell* e = read(name);
    if (e == nullptr || e->kind != KIND_NUMBER) return 0.0;
    return e->cell;
}

// Stores only when the variable is missing; an existing one keeps its value, and its own text
// pointer is returned.
char* VariableTable::insert_string(const char* name, const char* text) {
    size_t name_len = std::strlen(name);
    size_t prefix_len;
    uint32_t key;
    VariableEntry* e;
    if (element_key(name, name_len, prefix_len, key)) {
        ElementStore* s = element_store(name, prefix_len);
        // Asked first without creating, because a creating call does not tell an old element from
        // a new one.
        e = element_entry(*s, key, false);
        if (e != nullptr) return e->text;
        e = element_entry(*s, key, true);
    } else {
        uint32_t h = hash_name(name, name_len);
        e = find(name, name_len, h);
        if (e != nullptr) return e->text;
        e = create(name, name_len, h);
    }
    // A new entry holds exactly the text given.
    size_t len = std::strlen(text);
    e->kind = KIND_STRING;
    e->capacity = static_cast<uint32_t>(len + 1);
    e->text = allocate_retrying<char>(len + 1);
    std::memcpy(e->text, text, len + 1);
    e->text_length = static_cast<uint32_t>(len);
    return e->text;
}

void VariableTable::copy_variable(const char* destination, const char* source) {
    // The entry found stays valid while the destination is made, since growing the table does not
    // move entries.
    VariableEntry* s = find(source);
    if (s == nullptr) {
        // A missing source does not leave the destination alone: it is set to the number 0.
        set_number(destination, 0.0);
    } else if (s->kind == KIND_NUMBER) {
        set_number(destination, s->cell);
    } else {
        // The source's text may move if the destination is the same entry;
        // storing into the same entry keeps the buffer, so this is safe.
        set_string(destination, std::strlen(destination), s->text, s->text_length);
    }
}

void VariableTable::clear() {
    for (auto& block : blocks_) {
        // Only the last block can be partly used: with 300 entries the first block has 256 and the
        // second 44. Element entries come from these blocks too, so this one pass frees their
        // texts.
        size_t used = (&block == &blocks_.back()) ? block_used_ : BLOCK_ENTRIES;
        for (size_t i = 0; i < used; i++) {
            VariableEntry& e = block[i];
            delete[] e.text;
        }
    }
    blocks_.clear();
    block_used_ = 0;
    name_chunks_.clear();
    name_blocks_.clear();
    name_room_ = 0;
    name_next_ = nullptr;
    // The slots are emptied but keep their number, so a table that has grown does not shrink.
    std::fill(slots_.begin(), slots_.end(), nullptr);
    count_ = 0;
    // The stores stay (plans keep them), emptied.
    for (auto& s : stores_) {
        for (int seg = 0; seg < ElementStore::SEGMENTS; seg++) {
            drop_segment(s->segments[seg], size_t{1} << seg);
            s->segments[seg] = nullptr;
        }
        // The map's pointers lead into the blocks released above, so they must not outlive them.
        s->sparse.clear();
        s->count = 0;
    }
    element_count_ = 0;
    creations_ = 0;
    // Differs after each clear, whereas creations_ starts from 0 again and can repeat an earlier
    // value.
    generation_++;
}

// Splits a name such as a["12"]: end is 5 and first is 3, giving the prefix a[ of length 2 and the
// key 12. The last two bytes are not examined, so the caller must have seen the closing quote and
// bracket, and len must be at least 2. A name refused here is kept as a plain variable under its
// full spelling.
bool VariableTable::parse_element_key(const char* name, size_t len, size_t& prefix_len, uint32_t& key) {
    size_t end = len - 2;  // one past the last digit
    size_t first = end;
    while (first > 0 && name[first - 1] >= '0' && name[first - 1] <= '9' && end - first <= 10) first--;
    // The scan stops at 11 digits, enough to refuse a longer run without reading it all. Ten
    // digits at most reach the sum below, which cannot overflow 64 bits.
    size_t digits = end - first;
    if (digits == 0 || digits > 10 || first < 2 || name[first - 1] != '"' || name[first - 2] != '[')
        return false;
    if (digits > 1 && name[first] == '0') return false;  // "007" is a key of its own
    uint64_t v = 0;
    for (size_t i = first; i < end; i++) v = v * 10 + static_cast<uint64_t>(name[i] - '0');
    if (v >= ELEMENT_KEY_LIMIT) return false;
    prefix_len = first - 1;
    key = static_cast<uint32_t>(v);
    return true;
}

// The reverse of parse_element_key: prefix a[ and key 12 give a["12"]. The view returned looks
// into name and lasts only until that string changes. Twelve bytes suffice, as a 32-bit key has at
// most ten digits.
std::string_view VariableTable::element_name(std::string& name, const ElementStore& s, uint32_t k) {
    char digits[12];
    char* end = std::to_chars(digits, digits + sizeof digits, k).ptr;
    name.assign(s.prefix);
    name += '"';
    name.append(digits, static_cast<size_t>(end - digits));
    name += "\"]";
    return name;
}

ElementStore* VariableTable::find_store(const char* prefix, size_t len) const {
    if (store_slots_.empty()) return nullptr;
    size_t mask = store_slots_.size() - 1;
    for (size_t i = hash_name(prefix, len) & mask;; i = (i + 1) & mask) {
        ElementStore* s = store_slots_[i];
        if (s == nullptr) return nullptr;
        if (s->prefix.size() == len && std::memcmp(s->prefix.data(), prefix, len) == 0) return s;
    }
}

ElementStore* VariableTable::element_store(const char* prefix, size_t len) {
    if (ElementStore* s = find_store(prefix, len)) return s;
    // The index stays at most half full, so find_store always meets a free slot. The first store
    // makes 16 slots, and the ninth doubles them to 32.
    if ((stores_.size() + 1) * 2 > store_slots_.size()) {
        store_slots_.assign(store_slots_.empty() ? 16 : store_slots_.size() * 2, nullptr);
        size_t mask = store_slots_.size() - 1;
        for (auto& s : stores_) {
            // A store does not keep its hash, so the index is rebuilt by hashing each prefix
            // again.
            size_t i = hash_name(s->prefix.data(), s->prefix.size()) & mask;
            while (store_slots_[i] != nullptr) i = (i + 1) & mask;
            store_slots_[i] = s.get();
        }
    }
    // The stores are held by pointer, so their addresses stay the same when the vector grows.
    stores_.push_back(std::make_unique<ElementStore>());
    ElementStore* s = stores_.back().get();
    s->prefix.assign(prefix, len);
    size_t mask = store_slots_.size() - 1;
    size_t i = hash_name(prefix, len) & mask;
    while (store_slots_[i] != nullptr) i = (i + 1) & mask;
    store_slots_[i] = s;
    return s;
}

ValueCell* VariableTable::sparse_element(const ElementStore& s, uint32_t k) {
    if (s.sparse.empty()) return nullptr;
    auto it = s.sparse.find(k);
    return it == s.sparse.end() ? nullptr : it->second;
}


// The cell of key k in its segment, the segment made first when create is
// set and the array stays dense with it; nullptr when the segment is not
// made (the key is then kept sparse).
ValueCell* VariableTable::segment_for(ElementStore& s, uint32_t k, bool create) {
    // Segment seg has 2^seg cells, for the keys from 2^seg - 1 on. Key 5 gives n = 6, segment 2
    // and offset 2; that segment holds keys 3 to 6. Adding 1 keeps n above 0, for which
    // __builtin_clz is undefined, so k must not be the largest 32-bit value.
    uint32_t n = k + 1;
    int seg = 31 - __builtin_clz(n);
    // A reference, so that the assignment below puts the new segment in the store. Growing an
    // array adds segments and leaves existing cells in place.
    ValueCell*& cells = s.segments[seg];
    if (cells == nullptr) {
        size_t size = size_t{1} << seg;
        // A segment above SMALL_SEGMENT is made only when the array already counts a quarter as
        // many elements as it has cells: one of 65536 cells would need 16384. A single far key
        // thus costs a map entry and not a large segment.
        if (!create || (size > ElementStore::SMALL_SEGMENT && s.count * 4 < size)) return nullptr;
        // Zeroed cells are absent; pages never written are never touched.
        // Memory exhausted: the run ends as for any other allocation (the
        // new handler), where asking again could never succeed.
        cells = make_segment(size);
        if (cells == nullptr) {
            if (std::new_handler h = std::get_new_handler()) h();
            throw std::bad_alloc();
        }
        // The sparse elements of the segment's keys move into it, as
        // forwarding cells (their entries stay where they are).
        uint32_t first = (uint32_t{1} << seg) - 1;
        for (auto it = s.sparse.begin(); it != s.sparse.end();) {
            // The unsigned subtraction checks both ends at once. With first 3 and size 4, key 7
            // gives 4 and is left out, and key 2 wraps to a huge number and is left out too.
            if (it->first - first < size) {
                ValueCell& c = cells[it->first - first];
                c.forward_to(it->second);
                it = s.sparse.erase(it);
            } else {
                ++it;
            }
        }
    }
    return cells + (n - (uint32_t{1} << seg));
}

// Gives the place where the element's number is kept, without making a full entry for a dense one.
// An absent element becomes the number 0; one that has a full entry is reached through its
// forward, whatever that entry holds.
ValueCell* VariableTable::make_element(ElementStore& s, uint32_t k) {
    ValueCell* c = segment_for(s, k, true);
    if (c == nullptr) return element_entry(s, k, true);
    if (c->kind == KIND_NUMBER) return c;
    if (c->kind == KIND_FORWARD) return c->full();
    c->cell = 0.0;
    c->kind = KIND_NUMBER;
    element_created(s);
    return c;
}

// After this call a compact cell only forwards, so code that kept its address must look at the
// kind before using its number.
VariableEntry* VariableTable::element_entry(ElementStore& s, uint32_t k, bool create) {
    ValueCell* c = segment_for(s, k, create);
    if (c != nullptr) {
        if (c->kind == KIND_FORWARD) return c->full();
        if (c->kind == KIND_ABSENT && !create) return nullptr;
        VariableEntry* e = new_entry();
        if (c->kind == KIND_NUMBER) {
            // The element takes its full entry: the same number and count
            // of stores.
            e->cell = c->cell;
            e->version = c->version;
        } else {
            // Only an absent cell counts as a new element; a number that moves to a full entry was
            // counted when it was made.
            element_created(s);
        }
        c->forward_to(e);
        return e;
    }
    // Reached when the key's segment is not made; its element, if there is one, can then only be
    // in the map.
    auto it = s.sparse.find(k);
    if (it != s.sparse.end()) return it->second;
    if (!create) return nullptr;
    VariableEntry* e = new_entry();
    s.sparse.emplace(k, e);
    element_created(s);
    return e;
}

VariableEntry* VariableTable::element_by_name(const char* name, size_t prefix_len, uint32_t key, bool create) {
    // Without create, asking for an element of an unknown array leaves no empty store behind.
    ElementStore* s = create ? element_store(name, prefix_len) : find_store(name, prefix_len);
    return s == nullptr ? nullptr : element_entry(*s, key, create);
}

}  // namespace rill
