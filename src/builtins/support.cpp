#include "builtins/support.hpp"
#include "base/numbers.hpp"

#include <cmath>
#include <cstdio>

#include "platform/number_format.hpp"

namespace rill {

namespace {

// The argument texts a handler evaluates on every pass depend only on its
// line's text, which a line's cached handler always gets the same: the
// pieces of the split, the argument texts and their plans are kept in the
// half's record, one slot per argument in the order the handler evaluates
// them. A slot is trusted only for a piece taken from the kept split (its
// own string), never for a piece of the working copy.
constexpr int ARGUMENT_SLOTS = ArgumentsRecord::SLOTS;

struct ArgumentSlots {
    ArgumentsRecord& a;
    explicit ArgumentSlots(LineHalf& h)
        : a(h.arguments != nullptr ? *h.arguments : *(h.arguments = &record_of<ArgumentsRecord>(h))) {}
    // The piece recorded for slot k (nullptr: none to trust).
    const char*& piece(int k) { return a.piece_of[static_cast<size_t>(k)]; }
    Evaluation& slot(int k) { return a.slots[static_cast<size_t>(k)]; }
};

// True when piece is one of the kept split's strings.
bool kept_piece(const ArgumentsRecord& a, const char* piece) {
    if (a.count == 0) return false;
    for (const std::string& s : a.pieces)
        if (s.c_str() == piece) return true;
    return false;
}

// Evaluates slot k: from its plan when the slot holds the same text and the
// plan holds, otherwise text is built (by build), evaluated in full or as a
// single operand by the bit, and its plan kept. keep_text: the caller reads
// text afterwards (its '=' cut as the full evaluation cuts it).
template <typename Build>
void evaluate_slot(Interpreter& in, LineHalf& h, int k, bool same, const char* piece, char* text,
                   bool keep_text, uint8_t bit, Build build) {
    ArgumentSlots slots(h);
    Evaluation& e = slots.slot(k);
    bool simple = (*h.flags & bit) != 0;
    Plan* plan = e.plan;
    uint8_t mode = simple ? PLAN_SIMPLE : PLAN_FULL;
    int r;
    if (same && plan != nullptr && e.mode == mode && run_plan(in, *plan, keep_text ? text : nullptr, r))
        return;
    build(text);
    std::string& t = e.text;
    t.assign(text);
    slots.piece(k) = piece;
    if (simple)
        assign_simple(in, text, false);
    else if (evaluate_assignment(in, text, false) == 0)
        *h.flags |= bit;
    e.plan = in.plans.find(mode, t.c_str(), t.size(), PlanCache::hash_key(mode, t.c_str(), t.size()));
    e.mode = mode;
}

void build_argument(char* text, const char* keyword, const char* piece) {
    size_t n = copy_text(text, keyword);
    n = append_text(text, n, "=");
    append_text(text, n, piece);
}

}  // namespace

void evaluate_single(Interpreter& in, LineHalf& h, bool strip_spaces) {
    h.line[keyword_length(h)] = '=';
    if (strip_spaces) remove_spaces(h.line);
    ArgumentSlots slots(h);
    bool same = slots.slot(0).text == h.line;
    evaluate_slot(in, h, 0, same, nullptr, h.line, true, FLAG_SIMPLE_1, [](char*) {});
}

int split_arguments(Interpreter& in, LineHalf& h, char** pieces, int max) {
    const bool cached_line =
        (*h.flags & FLAG_CHECKED) != 0 && max <= ARGUMENT_SLOTS;
    if (cached_line) {
        ArgumentsRecord& a = ArgumentSlots(h).a;
        if (a.count > 0 && a.split_max == max) {
            // The kept split; the working copy as the split leaves it.
            std::memcpy(h.line, a.working.c_str(), a.working.size() + 1);
            for (int i = 0; i < a.count; i++) pieces[i] = a.pieces[static_cast<size_t>(i)].data();
            return a.count;
        }
    }
    char* args = after_keyword(h);
    remove_spaces(args);
    int n = 0;
    for (char* p = split_fields(in.splitter, args, ','); p != nullptr && n < max;
         p = next_field(in.splitter))
        pieces[n++] = p;
    in.splitter.position = nullptr;
    if (cached_line && n > 0) {
        ArgumentsRecord& a = ArgumentSlots(h).a;
        a.pieces.assign(pieces, pieces + n);
        a.working.assign(h.line);
        a.count = n;
        a.split_max = max;
        for (int i = 0; i < n; i++) pieces[i] = a.pieces[static_cast<size_t>(i)].data();
    }
    return n;
}

void evaluate_argument(Interpreter& in, LineHalf& h, const char* piece, uint8_t bit) {
    int k = h.argument++;
    char* text = in.eval_text.data;
    if (k >= ARGUMENT_SLOTS) {
        build_argument(text, keyword(h), piece);
        evaluate_with_bit(in, text, *h.flags, bit);
        return;
    }
    ArgumentSlots slots(h);
    bool kept = kept_piece(slots.a, piece);
    evaluate_slot(in, h, k, kept && slots.piece(k) == piece, kept ? piece : nullptr, text, false,
                  bit, [&](char* t) { build_argument(t, keyword(h), piece); });
}

int value_as_int(Interpreter& in, const char* name) { return entry_as_int(in, in.vars.find(name), name); }

namespace {
// The entry of the handler's result variable, kept once it exists.
VariableEntry* result_entry(Interpreter& in, LineHalf& h) {
    VariableEntry*& e = ArgumentSlots(h).a.result_entry;
    if (e == nullptr) e = in.vars.find(keyword(h));
    return e;
}
}  // namespace

int result_as_int(Interpreter& in, LineHalf& h) {
    return entry_as_int(in, result_entry(in, h), keyword(h));
}

void store_result_marked(Interpreter& in, LineHalf& h, const char* chars, size_t n) {
    VariableEntry* e = result_entry(in, h);
    if (e == nullptr) {
        store_marked(in, keyword(h), chars, n);
        return;
    }
    char* buf = in.shared_text.data;
    buf[0] = STRING_MARK;
    size_t len = 1 + copy_bytes(buf + 1, chars, n > static_cast<size_t>(MAX_TEXT) - 1 ? MAX_TEXT - 1 : n);
    VariableTable::store_string(e, buf, len);
}

int entry_as_int(Interpreter& in, const VariableEntry* e, const char* name) {
    if (e != nullptr && e->kind == KIND_NUMBER) {
        double v = e->cell;
        // "%.13g" writes an integer below 1e13 as its digits, so the reading
        // is the integer itself (saturated to the int range). Fractions are
        // read from their text, whose rounding may carry into the integer.
        if (v > -1e13 && v < 1e13 && is_exact_integer(v)) {
            if (v >= 2147483647.0) return 2147483647;
            if (v <= -2147483648.0) return -2147483647 - 1;
            return static_cast<int>(v);
        }
    }
    return text_to_int(in.vars.get_text(name));
}

TextView string_characters(Interpreter& in, const char* name, char* buf) {
    return entry_characters(in.vars.find(name), buf);
}

TextView entry_characters(const VariableEntry* e, char* buf) {
    if (e == nullptr) return TextView{buf, 0};
    if (e->kind == KIND_NUMBER) return TextView{buf, format_g13(buf, NUMBER_TEXT_SIZE, e->cell)};
    if (e->text[0] == STRING_MARK) return TextView{e->text + 1, e->text_length - 1};
    return TextView{e->text, e->text_length};
}

TextView last_argument(Interpreter& in, LineHalf& h, const char* piece, uint8_t bit, char* buf) {
    int k = h.argument;
    if (k < ARGUMENT_SLOTS && (*h.flags & bit) && ArgumentSlots(h).piece(k) == piece &&
        kept_piece(ArgumentSlots(h).a, piece)) {
        // A plain variable is read where it is: its copy into the result
        // variable would be overwritten by the handler's result. A missing
        // one is stored as the number 0, whose text is not empty: the full
        // path gives it.
        Plan* plan = ArgumentSlots(h).slot(k).plan;
        VariableEntry* source;
        if (plan != nullptr && plan_variable_source(in, *plan, source) && source != nullptr) {
            h.argument++;
            return entry_characters(source, buf);
        }
    }
    evaluate_argument(in, h, piece, bit);
    return string_characters(in, keyword(h), buf);
}

void missing_arguments(Interpreter& in, const LineHalf& h) {
    char message[64];
    std::snprintf(message, sizeof message, "ERR \"%s\"", keyword(h));
    raise_error(in, message, ErrorCause::TOO_FEW_ARGUMENTS);
}

size_t value_as_string(Interpreter& in, const char* name, char* buf) {
    VariableEntry* e = in.vars.find(name);
    if (e == nullptr) {
        buf[0] = 0;
        return 0;
    }
    if (e->kind == KIND_STRING) return copy_bytes(buf, e->text, e->text_length);
    buf[0] = STRING_MARK;
    return 1 + format_g13(buf + 1, NUMBER_TEXT_SIZE, e->cell);
}

void store_marked(Interpreter& in, const char* name, const char* chars, size_t n) {
    char* buf = in.shared_text.data;
    buf[0] = STRING_MARK;
    size_t len = 1 + copy_bytes(buf + 1, chars, n > static_cast<size_t>(MAX_TEXT) - 1 ? MAX_TEXT - 1 : n);
    in.vars.set_string(name, std::strlen(name), buf, len);
}

void store_marked(Interpreter& in, const char* name, const char* chars) {
    store_marked(in, name, chars, std::strlen(chars));
}

void store_variable_marked(Interpreter& in, const char* name, const char* chars, size_t n) {
    if (is_cached_form(in.vars.find(name))) return;
    store_marked(in, name, chars, n);
}

const char* variable_text(Interpreter& in, const char* name) {
    if (is_cached_form(in.vars.find(name))) return "";
    return in.vars.get_text(name);
}

size_t element_name(char* buf, size_t cap, const char* array, long long index) {
    int n = std::snprintf(buf, cap, "%s[\"%lld\"]", array, index);
    if (n < 0) {
        buf[0] = 0;
        return 0;
    }
    return static_cast<size_t>(n) < cap ? static_cast<size_t>(n) : cap - 1;
}

void store_end_marker(Interpreter& in, const char* array, long long index) {
    char name[MAX_TEXT + 64];
    size_t n = element_name(name, sizeof name, array, index);
    if (is_cached_form(in.vars.find(name, n))) return;
    in.vars.set_string(name, n, "\",", 2);
}

}  // namespace rill
