// CP932 (Shift-JIS with its NEC and IBM extensions) against Unicode, as
// tables compiled into the program. The build writes them (cp932_tables.cpp
// in the build tree) with make_cp932_tables.cpp beside this header, which
// asks the build machine's C library CP932 converter about every byte, pair
// and code point; so both directions convert character by character as that
// converter does, with no converter loaded at run time.
#pragma once
#include <cstddef>
#include <cstdint>

namespace rill::cp932 {

inline constexpr uint16_t INVALID = 0xFFFF;   // bytes that are no character
inline constexpr uint16_t LEAD = 0xFFFE;      // a byte that begins a two-byte character
inline constexpr uint16_t NO_FORM = 0xFFFF;   // a character Shift-JIS cannot hold
inline constexpr uint16_t LEFT_OUT = 0xFFFE;  // a character converted to nothing

// Trail bytes of a two-byte character lie in 0x40..0xFC.
inline constexpr unsigned TRAIL_FIRST = 0x40;
inline constexpr unsigned TRAIL_COUNT = 0xFC - 0x40 + 1;
// Unicode towards Shift-JIS: code points up to U+FFFF in blocks of 64.
inline constexpr unsigned BLOCK_SHIFT = 6;
inline constexpr unsigned BLOCK_SIZE = 1u << BLOCK_SHIFT;

// What each byte is on its own: a code point, LEAD or INVALID.
extern const uint16_t BYTE_CHARACTER[256];
// The row of PAIR_CHARACTER for each lead byte; row 0 holds no character.
extern const uint8_t LEAD_ROW[256];
// The code point of a lead byte's row and a trail byte, or INVALID.
extern const uint16_t PAIR_CHARACTER[][TRAIL_COUNT];
// The block of BLOCK_FORM for each 64 code points; block 0 holds no form.
extern const uint16_t BLOCK_INDEX[0x10000 >> BLOCK_SHIFT];
// The Shift-JIS form of each code point: a byte (below 0x100), a lead byte
// and its trail byte (0x8140 and above), or NO_FORM.
extern const uint16_t BLOCK_FORM[][BLOCK_SIZE];

// The character a single byte stands for: its code point, LEAD or INVALID.
inline uint32_t byte_character(unsigned char b) { return BYTE_CHARACTER[b]; }

// The character of a lead byte and the byte after it: its code point, or
// INVALID.
inline uint32_t pair_character(unsigned char lead, unsigned char trail) {
    unsigned t = static_cast<unsigned>(trail) - TRAIL_FIRST;
    return t < TRAIL_COUNT ? PAIR_CHARACTER[LEAD_ROW[lead]][t] : INVALID;
}

// The tag characters U+E0000..U+E007F, which carry no text of their own:
// the C library's converter leaves them out.
inline bool is_left_out(uint32_t c) { return c >> 7 == 0xE0000 >> 7; }

// The Shift-JIS form of a code point (see BLOCK_FORM), LEFT_OUT or NO_FORM.
// The yen sign and the overline have none: the C library's converter gives
// them the ASCII bytes 0x5C and 0x7E, which would change what a script says
// (a backslash escapes the character after it).
inline uint32_t form_of(uint32_t c) {
    if (c > 0xFFFF) return is_left_out(c) ? LEFT_OUT : NO_FORM;
    return BLOCK_FORM[BLOCK_INDEX[c >> BLOCK_SHIFT]][c & (BLOCK_SIZE - 1)];
}

}  // namespace rill::cp932
