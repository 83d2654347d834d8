// The one place that knows about encodings. Inside the interpreter, text is
// always Shift-JIS bytes (the CP932 variant, with its NEC and IBM
// extensions); at the edges, text to and from a UTF-8 world goes through
// the CP932 tables of cp932.hpp, which convert as the C library's CP932
// converter does. Conversions work on byte runs, keep the tail of a
// character that the end of a run cut off for the next run, and never
// allocate.
#pragma once
#include <cstddef>
#include <cstdint>

namespace rill {

// Which way a conversion goes.
enum class Direction : uint8_t {
    TO_UTF8,    // Shift-JIS inside, UTF-8 outside: what rill writes
    FROM_UTF8,  // UTF-8 outside, Shift-JIS inside: what rill reads
};

// The encodings the outside can be named to have.
enum class OutsideEncoding : uint8_t {
    UNNAMED,  // Shift-JIS, with a UTF-8 terminal converted and UTF-8 scripts noticed
    SJIS,     // Shift-JIS bytes, exactly as they are
    UTF8,     // UTF-8 at every edge
};

// Reads an encoding name: "sjis" or "utf-8" (also "utf8"), in any case.
// False for any other name.
bool encoding_from_name(const char* name, OutsideEncoding& e);

// How the interpreter's text meets the outside world.
struct TextEdges {
    bool utf8 = false;    // UTF-8 outside: scripts, arguments, files, file names, shell
    bool detect = true;   // nothing named: each script is judged on its bytes (a
                          // byte-order mark makes it UTF-8), and one that is UTF-8
                          // text but runs as its bytes gets one warning
    bool first_script = false;  // the next script loaded is the run's own: read as
                                // UTF-8, it makes the edges UTF-8
    bool warned = false;  // that warning has been given
};

// Turns conversion on for the process; until then conversions pass bytes
// unchanged. True: the tables are part of the program.
bool open_converters();

// Whether the user's locale for character types (LC_ALL, then LC_CTYPE, then
// LANG) is UTF-8. The C library's locale is asked for LC_CTYPE only and set
// back to "C" afterwards: numbers and everything else stay in the C locale.
bool locale_is_utf8();

// Where converted bytes go, in pieces.
class ByteSink {
public:
    virtual void put(const char* bytes, size_t n) = 0;

protected:
    ~ByteSink() = default;
};

// Collects converted bytes in a bounded buffer: what does not fit is cut.
class BufferSink final : public ByteSink {
public:
    BufferSink(char* out, size_t room) : out_(out), room_(room) {}
    void put(const char* bytes, size_t n) override;
    size_t used() const { return used_; }

private:
    char* out_;
    size_t room_;
    size_t used_ = 0;
};

// The first thing in a stream that could not be converted.
struct Flaw {
    enum Kind : uint8_t {
        NONE,
        INVALID,  // bytes that are not text of the source encoding
        NO_FORM,  // a well-formed character the target encoding cannot hold
    };
    Kind kind = NONE;
    uint32_t code_point = 0;  // NO_FORM: the character
    unsigned char byte = 0;   // INVALID: the first byte that does not decode
};

// What stands inside for a character that has no Shift-JIS form: the byte
// 0x80, which is no Shift-JIS text, so that it never names a file by
// accident (a name holding it cannot be carried out) and shows as U+FFFD
// on its way out.
inline constexpr char NO_FORM_BYTE = '\x80';

// One stream of conversion in one direction. Bytes that do not convert are
// written as U+FFFD towards UTF-8 and as NO_FORM_BYTE towards Shift-JIS, never
// dropped (only the tag characters U+E0000..U+E007F are left out, as the C
// library's converter leaves them out); the first such place is kept as the
// stream's flaw. Without open converters, bytes pass unchanged.
class TextConverter {
public:
    explicit TextConverter(Direction d) : direction_(d) {}

    // Converts n bytes. A character that the end of the run cuts off is kept
    // and completed by the next call.
    void convert(const char* in, size_t n, ByteSink& out);
    // The end of the stream: a kept incomplete character is written as one
    // that does not convert.
    void finish(ByteSink& out);

    bool has_tail() const { return tail_n_ > 0; }
    const Flaw& flaw() const { return flaw_; }
    // Forgets the kept tail and the flaw: a new stream begins.
    void reset() {
        tail_n_ = 0;
        flaw_ = Flaw{};
    }

private:
    void run(const char* in, size_t n, bool final, ByteSink& out);
    void run_to_utf8(const char* in, size_t n, bool final, ByteSink& out);
    void run_from_utf8(const char* in, size_t n, bool final, ByteSink& out);
    size_t replace(const char* p, size_t left, ByteSink& out);

    Direction direction_;
    unsigned char tail_[4];
    uint8_t tail_n_ = 0;
    Flaw flaw_;
};

// Converts a whole text of n bytes into out (capacity cap bytes, the
// terminator included), cut at cap - 1 bytes; gives the bytes written.
// flaw, when given, receives the first place that did not convert.
size_t convert_text(Direction d, const char* in, size_t n, char* out, size_t cap, Flaw* flaw = nullptr);

// An inside text as the outside names it (a file name, a command line): the
// text itself, or, with a UTF-8 outside, its UTF-8 form written into buf
// (cap bytes, cut at cap - 1).
const char* outside_text(const TextEdges& edges, const char* text, char* buf, size_t cap);

// An inside file name as the outside names it: the name itself, or, with a
// UTF-8 outside, its UTF-8 form written into buf (cap bytes). nullptr when
// the name cannot be carried exactly: bytes that are not Shift-JIS text, a
// form too long for buf, or one that would come back as other bytes (two
// Shift-JIS forms of one character), so that it never reaches another file.
const char* outside_name(const TextEdges& edges, const char* name, char* buf, size_t cap);

// Says whether a stream of bytes, given in runs, is UTF-8 throughout and
// holds anything beyond ASCII.
class Utf8Check {
public:
    void feed(const char* bytes, size_t n);
    // True when every byte so far was UTF-8 and at least one was not ASCII
    // (a cut character at the very end counts as not UTF-8).
    bool looks_utf8() const { return valid_ && non_ascii_ && need_ == 0; }

private:
    bool valid_ = true;
    bool non_ascii_ = false;
    uint8_t need_ = 0;                  // continuation bytes still to come
    unsigned char low_ = 0x80, high_ = 0xBF;  // the range of the next one
};

// Weighs, for bytes that are UTF-8 throughout, whether they were written as
// UTF-8 or as Shift-JIS that happens to be UTF-8 as well. Shift-JIS text
// that is also UTF-8 is almost always half-width katakana: two of them make
// a two-byte UTF-8 character (ﾃｽ is C3 BD, "ý"; ﾎｱ is CE B1, "α"), since
// Shift-JIS kana, kanji and full-width forms begin with bytes that UTF-8
// never begins a character with. Japanese written as UTF-8 is characters of
// three bytes, E3 to E9 for kana and kanji, EF for full-width forms, whose
// bytes seldom read as Shift-JIS at all ("あ" is E3 81 82: 82 is a lead byte
// that the next byte must complete). So the bytes are UTF-8 when, read as
// Shift-JIS, they hold a byte or a pair that is no character; or else when
// their characters of three and four bytes, weighed twice, outweigh those
// of two ("日" is E6 97 A5, a level-2 kanji and a half-width "･" read as
// Shift-JIS, and is still UTF-8).
class EncodingGuess {
public:
    void feed(const char* bytes, size_t n);
    // The verdict on the bytes so far, for bytes that are UTF-8 throughout.
    bool utf8() const { return !sjis_valid_ || lead_ != 0 || weight_ > 0; }

private:
    // Read as Shift-JIS: whether every byte so far is a character, and a
    // lead byte that waits for its trail byte.
    bool sjis_valid_ = true;
    unsigned char lead_ = 0;
    // Read as UTF-8: the length of the character being read, the bytes of
    // it still to come, and the weight of the characters so far.
    uint8_t length_ = 0, need_ = 0;
    int64_t weight_ = 0;
};

// The UTF-8 byte-order mark.
inline constexpr char UTF8_BOM[] = "\xEF\xBB\xBF";
inline bool starts_with_bom(const char* p, size_t n) {
    return n >= 3 && static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBB &&
           static_cast<unsigned char>(p[2]) == 0xBF;
}

// The UTF-8 character at p (left bytes there; no overlong forms, no
// surrogates, nothing past U+10FFFF): its length with its code point,
// 0 when the bytes begin no character, -1 when they are the valid
// beginning of one cut short.
int utf8_sequence(const unsigned char* p, size_t left, uint32_t& code_point);

// Writes the UTF-8 form of a code point into out (4 bytes at least);
// gives its length.
size_t utf8_encode(uint32_t code_point, char* out);

}  // namespace rill
