// Constants shared by every subsystem: text limits, flag bits of the line
// caches and the dispatch codes of the statement handlers.
#pragma once
#include <cstdint>

namespace rill {

// The most characters a text copy keeps; work buffers hold MAX_TEXT + 1
// bytes, plus one spare byte for the field-list end mark of a split.
constexpr int MAX_TEXT = 8192;
constexpr int TEXT_BUFFER_SIZE = MAX_TEXT + 2;

// Written right after the terminator of a split text to end its field list.
constexpr unsigned char FIELD_END = 0xFF;
// Separates the tokens of a cached postfix form; also the end-marker text.
constexpr unsigned char CACHE_SEPARATOR = 0xFF;
// First byte of the stored text of every string the language makes.
constexpr char STRING_MARK = '"';

// The reference build keeps nothing derived from a line or a text between
// passes (no plans, no per-line data, no short ways): every pass takes the
// full path. The test suite runs on it too, so that what the caches do can
// be checked against what they stand for.
#ifdef RILL_REFERENCE
constexpr bool REFERENCE_BUILD = true;
#else
constexpr bool REFERENCE_BUILD = false;
#endif

// Size of the shared buffer numbers are formatted into by get_text.
constexpr int NUMBER_TEXT_SIZE = 32;

// Value kinds.
constexpr int KIND_NUMBER = 1;
constexpr int KIND_STRING = 2;

// Flag byte bits of a line half.
constexpr uint8_t FLAG_CHECKED = 0x80;
constexpr uint8_t FLAG_SIMPLE_1 = 0x40;
constexpr uint8_t FLAG_SIMPLE_2 = 0x20;
constexpr uint8_t FLAG_SIMPLE_3 = 0x10;
constexpr uint8_t FLAG_CALL_MIXED = 0x01;

// Dispatch word bits above the two code bytes.
constexpr uint32_t NOT_ONE_LINE_IF = 0x20000000u;
constexpr uint32_t NOT_EVAL = 0x80000000u;

// Dispatch codes stored in the code bytes of the dispatch word.
enum DispatchCode : uint8_t {
    CODE_NONE = 0,
    CODE_NOTHING = 1,
    CODE_FOR = 16,
    CODE_NEXT = 17,
    CODE_GOTO = 18,
    CODE_CALL = 19,
    CODE_RETURN = 20,
    CODE_INPUT = 21,
    CODE_OUTPUT = 22,
    CODE_PRINT = 23,
    CODE_CLR = 24,
    CODE_LOCATION = 25,
    CODE_SLEEP = 26,
    CODE_ABS = 27,
    CODE_INT = 28,
    CODE_SHELL = 29,
    CODE_LEN = 30,
    CODE_MID = 31,
    CODE_VAL = 32,
    CODE_STR = 33,
    CODE_CSV = 34,
    CODE_CHOP = 35,
    CODE_REPLACE = 36,
    CODE_MATCH = 37,
    CODE_VSC = 38,
    CODE_FREAD = 39,
    CODE_FWRITE = 40,
    CODE_IF = 41,
    CODE_ELSE = 42,
    CODE_ENDIF = 43,
    CODE_TRIM = 44,
    CODE_LTRIM = 45,
    CODE_RTRIM = 46,
    CODE_LCASE = 47,
    CODE_UCASE = 48,
    CODE_LEFT = 49,
    CODE_RIGHT = 50,
    CODE_JIS = 51,
    CODE_ASC = 52,
    CODE_INSTR = 53,
    CODE_HEAD = 54,
    CODE_END_SUB = 55,
    CODE_FORMAT = 56,
    CODE_HEX = 57,
    CODE_XEH = 58,
    CODE_OCT = 59,
    CODE_TCO = 60,
    CODE_BIN = 61,
    CODE_NIB = 62,
    CODE_SQRT = 161,
    CODE_EXP = 162,
    CODE_LOG10 = 163,
    CODE_LOG = 164,
    CODE_SIN = 165,
    CODE_COS = 166,
    CODE_TAN = 167,
    CODE_ASIN = 168,
    CODE_ACOS = 169,
    CODE_ATAN = 170,
    CODE_ASSIGN = 254,
};

}  // namespace rill
