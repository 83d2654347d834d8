#include "builtins/support.hpp"

#include <cmath>
#include <cstdio>

#include "platform/number_format.hpp"

namespace rill {

namespace {

// The argument texts a handler evaluates on every pass depend only on its
// line's text; their plans are kept per line half, one slot per argument in
// the order the handler evaluates them.
constexpr uint8_t ARGUMENT_OWNER = 253;
constexpr int ARGUMENT_SLOTS = 4;

LineAux& argument_aux(LineHalf& h) {
    LineAux& a = aux_of(h, ARGUMENT_OWNER);
    if (!a.ready) {
        a.size_for(ARGUMENT_SLOTS, 0);
        a.ready = true;
    }
    return a;
}

// Evaluates slot k's text (already in text, or rebuilt there by build when
// the slot holds another) with the bit, from the slot's plan when it holds.
// keep_text: the caller reads text afterwards (its '=' cut as usual).
template <typename Build>
void evaluate_slot(Interpreter& in, LineHalf& h, int k, bool same, char* text, bool keep_text,
                   uint8_t bit, Build build) {
    LineAux& a = argument_aux(h);
    bool simple = (*h.flags & bit) != 0;
    Plan* plan = a.plans[static_cast<size_t>(k)];
    int r;
    if (same && plan != nullptr && plan->simple == simple &&
        run_plan(in, *plan, keep_text ? text : nullptr, r))
        return;
    build(text);
    std::string& t = a.texts[static_cast<size_t>(k)];
    t.assign(text);
    if (simple)
        assign_simple(in, text, false);
    else if (evaluate_assignment(in, text, false) == 0)
        *h.flags |= bit;
    uint8_t mode = simple ? PLAN_SIMPLE : PLAN_FULL;
    a.plans[static_cast<size_t>(k)] =
        in.plans.find(mode, t.c_str(), t.size(), PlanCache::hash_key(mode, t.c_str(), t.size()));
}

// True when slot k holds keyword "=" piece.
bool slot_holds(LineHalf& h, int k, const char* keyword, const char* piece) {
    LineAux& a = argument_aux(h);
    const std::string& t = a.texts[static_cast<size_t>(k)];
    size_t kl = std::strlen(keyword);
    size_t pl = std::strlen(piece);
    return t.size() == kl + 1 + pl && std::memcmp(t.data(), keyword, kl) == 0 && t[kl] == '=' &&
           std::memcmp(t.data() + kl + 1, piece, pl) == 0;
}

void build_argument(char* text, const char* keyword, const char* piece) {
    size_t n = copy_text(text, keyword);
    n = append_text(text, n, "=");
    append_text(text, n, piece);
}

}  // namespace

void evaluate_single(Interpreter& in, LineHalf& h, size_t kw_len, bool strip_spaces) {
    h.line[kw_len] = '=';
    if (strip_spaces) remove_spaces(h.line);
    LineAux& a = argument_aux(h);
    const std::string& t = a.texts[0];
    bool same = t == h.line;
    evaluate_slot(in, h, 0, same, h.line, true, FLAG_SIMPLE_1, [](char*) {});
}

int split_arguments(Interpreter& in, LineHalf& h, size_t kw_len, char** pieces, int max) {
    char* args = h.line + kw_len + 1;
    remove_spaces(args);
    int n = 0;
    for (char* p = split_fields(in.splitter, args, ','); p != nullptr && n < max;
         p = next_field(in.splitter))
        pieces[n++] = p;
    in.splitter.position = nullptr;
    return n;
}

void evaluate_argument(Interpreter& in, LineHalf& h, const char* keyword, const char* piece,
                       uint8_t bit) {
    int k = h.argument++;
    char* text = in.work_d.data;
    if (k >= ARGUMENT_SLOTS) {
        build_argument(text, keyword, piece);
        evaluate_with_bit(in, text, *h.flags, bit);
        return;
    }
    evaluate_slot(in, h, k, slot_holds(h, k, keyword, piece), text, false, bit,
                  [&](char* t) { build_argument(t, keyword, piece); });
}

int value_as_int(Interpreter& in, const char* name) {
    VariableEntry* e = in.vars.find(name);
    if (e != nullptr && e->kind == KIND_NUMBER) {
        double v = *e->number;
        // "%.13g" writes an integer below 1e13 as its digits, so the reading
        // is the integer itself (saturated to the int range). Fractions are
        // read from their text, whose rounding may carry into the integer.
        if (v > -1e13 && v < 1e13 && v == std::trunc(v)) {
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
    if (e->kind == KIND_NUMBER) return TextView{buf, format_g13(buf, NUMBER_TEXT_SIZE, *e->number)};
    if (e->text[0] == STRING_MARK) return TextView{e->text + 1, e->text_length - 1};
    return TextView{e->text, e->text_length};
}

TextView last_argument(Interpreter& in, LineHalf& h, const char* keyword, const char* piece,
                       uint8_t bit, char* buf) {
    int k = h.argument;
    if (k < ARGUMENT_SLOTS && (*h.flags & bit) && slot_holds(h, k, keyword, piece)) {
        // A plain variable is read where it is: its copy into the result
        // variable would be overwritten by the handler's result.
        Plan* plan = argument_aux(h).plans[static_cast<size_t>(k)];
        VariableEntry* source;
        if (plan != nullptr && plan_variable_source(in, *plan, source)) {
            h.argument++;
            return entry_characters(source, buf);
        }
    }
    evaluate_argument(in, h, keyword, piece, bit);
    return string_characters(in, keyword, buf);
}

void missing_arguments(Interpreter& in, const char* keyword) {
    char message[64];
    std::snprintf(message, sizeof message, "ERR \"%s\"", keyword);
    raise_error(in, message);
}

size_t value_as_string(Interpreter& in, const char* name, char* buf) {
    VariableEntry* e = in.vars.find(name);
    if (e == nullptr) {
        buf[0] = 0;
        return 0;
    }
    if (e->kind == KIND_STRING) return copy_bytes(buf, e->text, e->text_length);
    buf[0] = STRING_MARK;
    return 1 + format_g13(buf + 1, NUMBER_TEXT_SIZE, *e->number);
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
    in.vars.set_string(name, n, "\",", 2);
}

}  // namespace rill
