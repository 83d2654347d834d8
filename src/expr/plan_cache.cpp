// The table of plans by mode and text.
#include "expr/plan.hpp"

#include <cstring>

namespace rill {

// Plans are owned by one list and found through a table of raw pointers, probed linearly from the
// hash; the slot count stays a power of two, so a mask picks the slot.
PlanCache::PlanCache() : slots_(1024) {}
PlanCache::~PlanCache() = default;

uint32_t PlanCache::hash_key(uint8_t mode, const char* text, size_t len) {
    uint32_t h = 2166136261u ^ mode;
    h *= 16777619u;
    for (size_t i = 0; i < len; i++) {
        h ^= static_cast<unsigned char>(text[i]);
        h *= 16777619u;
    }
    return h;
}

// The hash must be hash_key's for the same mode and text. An absent key ends the probe at an empty
// slot, which exists because insert keeps the table at most half full.
Plan* PlanCache::find(uint8_t mode, const char* text, size_t len, uint32_t hash) const {
    size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.plan == nullptr) return nullptr;
        if (s.hash == hash) {
            const std::string& k = s.plan->key;
            if (k.size() == len + 1 && static_cast<uint8_t>(k[0]) == mode &&
                std::memcmp(k.data() + 1, text, len) == 0)
                return s.plan;
        }
    }
}

// When this returns false, the plan passed in is destroyed.
bool PlanCache::insert(std::unique_ptr<Plan> plan, uint32_t hash) {
    if (plans_.size() >= MAX_PLANS) return false;
    // With 1024 slots, the 513th plan gives 1026 and doubles the table.
    if ((plans_.size() + 1) * 2 > slots_.size()) {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(old.size() * 2, Slot{});
        size_t mask = slots_.size() - 1;
        for (const Slot& s : old) {
            if (s.plan == nullptr) continue;
            size_t i = s.hash & mask;
            while (slots_[i].plan != nullptr) i = (i + 1) & mask;
            slots_[i] = s;
        }
    }
    size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i].plan != nullptr) i = (i + 1) & mask;
    slots_[i] = Slot{hash, plan.get()};
    plans_.push_back(std::move(plan));
    return true;
}

// Pointers that find returned earlier dangle after this.
void PlanCache::clear() {
    plans_.clear();
    slots_.assign(1024, Slot{});
}

}  // namespace rill
