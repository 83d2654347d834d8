#include "builtins/support.hpp"

#include <cstdio>

#include "platform/number_format.hpp"

namespace rill {

void evaluate_single(Interpreter& in, LineHalf& h, size_t kw_len, bool strip_spaces) {
    h.line[kw_len] = '=';
    if (strip_spaces) remove_spaces(h.line);
    evaluate_with_bit(in, h.line, *h.flags, FLAG_SIMPLE_1);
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
    char* text = in.work_d.data;
    size_t n = copy_text(text, keyword);
    n = append_text(text, n, "=");
    append_text(text, n, piece);
    evaluate_with_bit(in, text, *h.flags, bit);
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
