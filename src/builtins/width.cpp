// Width conversion and format: jis turns half-width digits, letters and
// katakana into their full-width Shift-JIS forms, asc turns them back, and
// format lays a value out through a digit mask.
#include <array>

#include "builtins/support.hpp"

namespace rill {

namespace {

// One pair of the width table: a half-width byte and its full-width
// character (lead and trail byte).
struct WidthPair {
    unsigned char half, lead, trail;
};

// The 117 pairs. Not in the table: the space, punctuation and symbols, the
// half-width katakana punctuation 0xA1 to 0xA5, the prolonged sound mark
// 0xB0 and the sound marks 0xDE and 0xDF (a voiced katakana becomes the
// plain full-width katakana followed by the unchanged half-width mark).
constexpr WidthPair WIDTH_PAIRS[] = {
    // the digits 1 to 9, then 0
    {0x31, 0x82, 0x50}, {0x32, 0x82, 0x51}, {0x33, 0x82, 0x52}, {0x34, 0x82, 0x53}, {0x35, 0x82, 0x54},
    {0x36, 0x82, 0x55}, {0x37, 0x82, 0x56}, {0x38, 0x82, 0x57}, {0x39, 0x82, 0x58}, {0x30, 0x82, 0x4F},
    // A to Z
    {0x41, 0x82, 0x60}, {0x42, 0x82, 0x61}, {0x43, 0x82, 0x62}, {0x44, 0x82, 0x63}, {0x45, 0x82, 0x64},
    {0x46, 0x82, 0x65}, {0x47, 0x82, 0x66}, {0x48, 0x82, 0x67}, {0x49, 0x82, 0x68}, {0x4A, 0x82, 0x69},
    {0x4B, 0x82, 0x6A}, {0x4C, 0x82, 0x6B}, {0x4D, 0x82, 0x6C}, {0x4E, 0x82, 0x6D}, {0x4F, 0x82, 0x6E},
    {0x50, 0x82, 0x6F}, {0x51, 0x82, 0x70}, {0x52, 0x82, 0x71}, {0x53, 0x82, 0x72}, {0x54, 0x82, 0x73},
    {0x55, 0x82, 0x74}, {0x56, 0x82, 0x75}, {0x57, 0x82, 0x76}, {0x58, 0x82, 0x77}, {0x59, 0x82, 0x78},
    {0x5A, 0x82, 0x79},
    // a to z
    {0x61, 0x82, 0x81}, {0x62, 0x82, 0x82}, {0x63, 0x82, 0x83}, {0x64, 0x82, 0x84}, {0x65, 0x82, 0x85},
    {0x66, 0x82, 0x86}, {0x67, 0x82, 0x87}, {0x68, 0x82, 0x88}, {0x69, 0x82, 0x89}, {0x6A, 0x82, 0x8A},
    {0x6B, 0x82, 0x8B}, {0x6C, 0x82, 0x8C}, {0x6D, 0x82, 0x8D}, {0x6E, 0x82, 0x8E}, {0x6F, 0x82, 0x8F},
    {0x70, 0x82, 0x90}, {0x71, 0x82, 0x91}, {0x72, 0x82, 0x92}, {0x73, 0x82, 0x93}, {0x74, 0x82, 0x94},
    {0x75, 0x82, 0x95}, {0x76, 0x82, 0x96}, {0x77, 0x82, 0x97}, {0x78, 0x82, 0x98}, {0x79, 0x82, 0x99},
    {0x7A, 0x82, 0x9A},
    // wo and the small katakana
    {0xA6, 0x83, 0x92}, {0xA7, 0x83, 0x40}, {0xA8, 0x83, 0x42}, {0xA9, 0x83, 0x44}, {0xAA, 0x83, 0x46},
    {0xAB, 0x83, 0x48}, {0xAC, 0x83, 0x83}, {0xAD, 0x83, 0x85}, {0xAE, 0x83, 0x87}, {0xAF, 0x83, 0x62},
    // katakana a to n
    {0xB1, 0x83, 0x41}, {0xB2, 0x83, 0x43}, {0xB3, 0x83, 0x45}, {0xB4, 0x83, 0x47}, {0xB5, 0x83, 0x49},
    {0xB6, 0x83, 0x4A}, {0xB7, 0x83, 0x4C}, {0xB8, 0x83, 0x4E}, {0xB9, 0x83, 0x50}, {0xBA, 0x83, 0x52},
    {0xBB, 0x83, 0x54}, {0xBC, 0x83, 0x56}, {0xBD, 0x83, 0x58}, {0xBE, 0x83, 0x5A}, {0xBF, 0x83, 0x5C},
    {0xC0, 0x83, 0x5E}, {0xC1, 0x83, 0x60}, {0xC2, 0x83, 0x63}, {0xC3, 0x83, 0x65}, {0xC4, 0x83, 0x67},
    {0xC5, 0x83, 0x69}, {0xC6, 0x83, 0x6A}, {0xC7, 0x83, 0x6B}, {0xC8, 0x83, 0x6C}, {0xC9, 0x83, 0x6D},
    {0xCA, 0x83, 0x6E}, {0xCB, 0x83, 0x71}, {0xCC, 0x83, 0x74}, {0xCD, 0x83, 0x77}, {0xCE, 0x83, 0x7A},
    {0xCF, 0x83, 0x7D}, {0xD0, 0x83, 0x7E}, {0xD1, 0x83, 0x80}, {0xD2, 0x83, 0x81}, {0xD3, 0x83, 0x82},
    {0xD4, 0x83, 0x84}, {0xD5, 0x83, 0x86}, {0xD6, 0x83, 0x88}, {0xD7, 0x83, 0x89}, {0xD8, 0x83, 0x8A},
    {0xD9, 0x83, 0x8B}, {0xDA, 0x83, 0x8C}, {0xDB, 0x83, 0x8D}, {0xDC, 0x83, 0x8F}, {0xDD, 0x83, 0x93}
};
constexpr int WIDTH_PAIR_COUNT = static_cast<int>(sizeof WIDTH_PAIRS / sizeof WIDTH_PAIRS[0]);
static_assert(WIDTH_PAIR_COUNT == 117);

// Both directions as lookups: the full-width character of a half-width
// byte (0 for none), and the half-width byte of a full-width character by
// its lead (0x82 or 0x83) and trail byte (0 for none).
struct WidthLookup {
    std::array<uint16_t, 256> full{};
    std::array<unsigned char, 512> half{};
    constexpr WidthLookup() {
        for (const WidthPair& p : WIDTH_PAIRS) {
            full[p.half] = static_cast<uint16_t>(p.lead << 8 | p.trail);
            half[(p.lead - 0x82) * 256 + p.trail] = p.half;
        }
    }
};
constexpr WidthLookup WIDTH_LOOKUP;

// The half-width byte of the two-byte character lead, trail, or 0.
unsigned char half_width_of(unsigned char lead, unsigned char trail) {
    if (lead != 0x82 && lead != 0x83) return 0;
    return WIDTH_LOOKUP.half[(lead - 0x82) * 256 + trail];
}

// Converts text into out (MAX_TEXT + 1 bytes) in one pass, character by
// character: a two-byte character is copied whole (or, when to_half, turned
// into its half-width byte), a byte of the table is turned into its
// full-width character (when not to_half). The pairs never overlap, so this
// equals replacing each pair in turn over the whole text. The output is cut
// at MAX_TEXT bytes, never inside a two-byte character. Returns its length.
size_t convert_width(const char* text, char* out, bool to_half) {
    size_t n = 0;
    for (const char* p = text; *p != 0;) {
        unsigned char c = static_cast<unsigned char>(*p);
        unsigned char produced[2] = {c, 0};
        size_t take = 1, give = 1;
        if (is_lead_byte(c) && p[1] != 0) {
            take = 2;
            unsigned char trail = static_cast<unsigned char>(p[1]);
            unsigned char h = to_half ? half_width_of(c, trail) : 0;
            if (h != 0) {
                produced[0] = h;
            } else {
                produced[1] = trail;
                give = 2;
            }
        } else if (!to_half && WIDTH_LOOKUP.full[c] != 0) {
            produced[0] = static_cast<unsigned char>(WIDTH_LOOKUP.full[c] >> 8);
            produced[1] = static_cast<unsigned char>(WIDTH_LOOKUP.full[c] & 0xFF);
            give = 2;
        }
        if (n + give > static_cast<size_t>(MAX_TEXT)) break;
        for (size_t i = 0; i < give; i++) out[n++] = static_cast<char>(produced[i]);
        p += take;
    }
    out[n] = 0;
    return n;
}

// jis NAME and asc NAME: the value of the variable (a number taken as the
// string of its "%.13g" text) is converted and stored as a string into the
// variable and into the result variable. A postfix cache entry is left as
// it is and the result variable receives the empty string.
int convert_variable(Interpreter& in, LineHalf& h, bool to_half) {
    char* name = in.name_text.data;
    char* arg = after_keyword(h);
    remove_spaces(arg);
    rewrite_indexes(in, name, arg);
    if (is_cached_form(in.vars.find(name))) {
        store_marked(in, keyword(h), "", 0);
        return accept(h);
    }
    char* value = in.value_text.data;
    char* out = in.result_text.data;
    value_as_string(in, name, value);
    size_t n = convert_width(value, out, to_half);
    if (n == 0) {
        // A missing variable gives the empty string.
        out[n++] = STRING_MARK;
        out[n] = 0;
    }
    in.vars.set_string(name, std::strlen(name), out, n);
    in.vars.set_string(keyword(h), keyword_length(h), out, n);
    return accept(h);
}

// The bytes of a mask that take a value byte.
bool is_placeholder(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           c == '#';
}
bool is_digit_or_letter(unsigned char c) { return c != '#' && is_placeholder(c); }

}  // namespace

int handle_jis(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    return convert_variable(in, h, false);
}

int handle_asc(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    return convert_variable(in, h, true);
}

// format MASK,VALUE: laid out from the right, each placeholder of the mask
// takes the next value byte from the right while there are any and stands
// for itself after that; other mask bytes are copied and take none. The
// output is then cut at its rightmost '#' (an unfilled placeholder), with
// the byte to the right of it when that is not a digit or a letter (the
// separator that would stand before the missing digits). A number is laid
// out as its "%.13g" text: format "#,###",1234 gives 1,234.
int handle_format(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    char* pieces[2];
    if (!take_arguments(in, h, pieces)) return accept(h);
    char* mask_text = in.value_text.data;
    char* value_text = in.second_value.data;
    evaluate_argument(in, h, pieces[0], FLAG_SIMPLE_2);
    size_t m = value_as_string(in, keyword(h), mask_text);
    evaluate_argument(in, h, pieces[1], FLAG_SIMPLE_1);
    size_t v = value_as_string(in, keyword(h), value_text);
    const char* mask = first_dropped(mask_text);
    const char* value = first_dropped(value_text);
    if (m > 0) m--;
    if (v > 0) v--;
    // out[1 + i] is the byte produced for mask byte i; out[0] is spare for
    // the mark written in front of what is kept.
    char* out = in.result_text.data;
    size_t keep_from = 0;  // the first mask position kept
    for (size_t i = m; i-- > 0;) {
        unsigned char c = static_cast<unsigned char>(mask[i]);
        if (is_placeholder(c) && v > 0) c = static_cast<unsigned char>(value[--v]);
        out[1 + i] = static_cast<char>(c);
        if (c == '#') {
            keep_from = i + 1;
            if (keep_from < m && !is_digit_or_letter(static_cast<unsigned char>(out[1 + keep_from])))
                keep_from++;
            break;
        }
    }
    out[keep_from] = STRING_MARK;
    out[1 + m] = 0;
    in.vars.set_string(keyword(h), keyword_length(h), out + keep_from, 1 + m - keep_from);
    return accept(h);
}

}  // namespace rill
