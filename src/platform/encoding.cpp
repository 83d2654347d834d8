#include "platform/encoding.hpp"

#include <langinfo.h>
#include <limits.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "platform/cp932.hpp"

namespace rill {

namespace {

// Set by open_converters: until then conversions pass bytes unchanged.
bool converters_open = false;

constexpr char REPLACEMENT_UTF8[] = "\xEF\xBF\xBD";  // U+FFFD

// The lead bytes of two-byte Shift-JIS characters, the rule the scanners
// of the interpreter use.
bool is_sjis_lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The length of the UTF-8 sequence that b begins, 0 when b begins none.
size_t utf8_length(unsigned char b) {
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

// The bytes the second byte of a sequence that lead begins may be: no
// overlong forms, no surrogates, nothing past U+10FFFF.
void second_byte_range(unsigned char lead, unsigned char& low, unsigned char& high) {
    low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
}

// The one well-formed UTF-8 character at p: its length, 0 when there is
// none (a cut character included).
size_t utf8_decode(const unsigned char* p, size_t left, uint32_t& code_point) {
    int n = utf8_sequence(p, left, code_point);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// Converted bytes on their way out, gathered in a piece of a fixed size.
// The piece goes out when it may not hold the next character, before a
// replacement (which goes out by itself) and at the end of a run.
class Piece {
public:
    explicit Piece(ByteSink& out) : out_(out) {}
    // Makes room for one more character.
    void make_room() {
        if (used_ > SIZE - ROOM_FOR_ONE) put_out();
    }
    void put_out() {
        if (used_ > 0) out_.put(bytes_, used_);
        used_ = 0;
    }
    // Copies the ASCII bytes at p (left of them there), as many as the
    // piece holds, and gives how many: ASCII is the same in both encodings.
    size_t take_ascii(const unsigned char* p, size_t left) {
        size_t most = left < SIZE - used_ ? left : SIZE - used_, n = 0;
        while (n < most && p[n] < 0x80) n++;
        std::memcpy(bytes_ + used_, p, n);
        used_ += n;
        return n;
    }
    void take(char b) { bytes_[used_++] = b; }
    void take_utf8(uint32_t code_point) { used_ += utf8_encode(code_point, bytes_ + used_); }

private:
    static constexpr size_t SIZE = 2048, ROOM_FOR_ONE = 4;
    ByteSink& out_;
    char bytes_[SIZE];
    size_t used_ = 0;
};

}  // namespace

void BufferSink::put(const char* bytes, size_t n) {
    size_t take = n < room_ - used_ ? n : room_ - used_;
    std::memcpy(out_ + used_, bytes, take);
    used_ += take;
}

bool encoding_from_name(const char* name, OutsideEncoding& e) {
    if (strcasecmp(name, "sjis") == 0) {
        e = OutsideEncoding::SJIS;
        return true;
    }
    if (strcasecmp(name, "utf-8") == 0 || strcasecmp(name, "utf8") == 0) {
        e = OutsideEncoding::UTF8;
        return true;
    }
    return false;
}

const char* outside_text(const TextEdges& edges, const char* text, char* buf, size_t cap) {
    if (!edges.utf8) return text;
    convert_text(Direction::TO_UTF8, text, std::strlen(text), buf, cap);
    return buf;
}

const char* outside_name(const TextEdges& edges, const char* name, char* buf, size_t cap) {
    if (!edges.utf8) return name;
    size_t n = std::strlen(name);
    char back[PATH_MAX + 1];
    if (n >= sizeof back) return nullptr;
    Flaw flaw;
    size_t m = convert_text(Direction::TO_UTF8, name, n, buf, cap, &flaw);
    if (flaw.kind != Flaw::NONE || m + 1 >= cap) return nullptr;
    size_t k = convert_text(Direction::FROM_UTF8, buf, m, back, sizeof back, &flaw);
    if (flaw.kind != Flaw::NONE || k != n || std::memcmp(back, name, n) != 0) return nullptr;
    return buf;
}

bool open_converters() {
    converters_open = true;
    return true;
}

bool locale_is_utf8() {
    bool utf8 = false;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        const char* codeset = nl_langinfo(CODESET);
        utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
    } else {
        // A locale that is named but not installed on this machine: its
        // name still says what the terminal speaks.
        const char* name = nullptr;
        for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            const char* v = std::getenv(var);
            if (v != nullptr && v[0] != 0) {
                name = v;
                break;
            }
        }
        if (name != nullptr) {
            const char* dot = std::strchr(name, '.');
            utf8 = dot != nullptr && (strncasecmp(dot + 1, "UTF-8", 5) == 0 || strncasecmp(dot + 1, "UTF8", 4) == 0);
        }
    }
    std::setlocale(LC_CTYPE, "C");
    return utf8;
}

void TextConverter::convert(const char* in, size_t n, ByteSink& out) {
    if (!converters_open) {
        if (n > 0) out.put(in, n);
        return;
    }
    if (tail_n_ > 0) {
        // Complete the character the last run cut off, then go on.
        if (direction_ == Direction::TO_UTF8) {
            if (n == 0) return;
            tail_[tail_n_++] = static_cast<unsigned char>(*in++);
            n--;
        } else {
            size_t need = utf8_length(tail_[0]);
            while (tail_n_ < need && n > 0 && static_cast<unsigned char>(*in) >= 0x80 &&
                   static_cast<unsigned char>(*in) <= 0xBF) {
                tail_[tail_n_++] = static_cast<unsigned char>(*in++);
                n--;
            }
            if (tail_n_ < need && n == 0) return;
        }
        char joint[4];
        size_t joint_n = tail_n_;
        std::memcpy(joint, tail_, joint_n);
        tail_n_ = 0;
        run(joint, joint_n, true, out);
    }
    run(in, n, false, out);
}

void TextConverter::finish(ByteSink& out) {
    if (tail_n_ == 0) return;
    char joint[4];
    size_t joint_n = tail_n_;
    std::memcpy(joint, tail_, joint_n);
    tail_n_ = 0;
    if (!converters_open)
        out.put(joint, joint_n);
    else
        run(joint, joint_n, true, out);
}

// Converts a run into pieces of a fixed buffer, character by character
// through the CP932 tables. At the end of a run that is not final, a cut
// character is kept as the tail.
void TextConverter::run(const char* in, size_t n, bool final, ByteSink& out) {
    if (direction_ == Direction::TO_UTF8)
        run_to_utf8(in, n, final, out);
    else
        run_from_utf8(in, n, final, out);
}

void TextConverter::run_to_utf8(const char* in, size_t n, bool final, ByteSink& out) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in);
    const unsigned char* end = p + n;
    Piece piece(out);
    while (p < end) {
        piece.make_room();
        unsigned char b = *p;
        if (b < 0x80) {
            p += piece.take_ascii(p, static_cast<size_t>(end - p));
            continue;
        }
        uint32_t c = cp932::byte_character(b);
        size_t k = 1;
        if (c == cp932::LEAD) {
            if (end - p == 1) {
                if (!final && is_sjis_lead(b)) {
                    tail_[0] = b;
                    tail_n_ = 1;
                    break;
                }
                c = cp932::INVALID;
            } else {
                c = cp932::pair_character(b, p[1]);
                k = 2;
            }
        }
        if (c == cp932::INVALID) {
            piece.put_out();
            p += replace(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p), out);
            continue;
        }
        piece.take_utf8(c);
        p += k;
    }
    piece.put_out();
}

void TextConverter::run_from_utf8(const char* in, size_t n, bool final, ByteSink& out) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in);
    const unsigned char* end = p + n;
    Piece piece(out);
    while (p < end) {
        piece.make_room();
        if (*p < 0x80) {
            p += piece.take_ascii(p, static_cast<size_t>(end - p));
            continue;
        }
        uint32_t c = 0;
        int k = utf8_sequence(p, static_cast<size_t>(end - p), c);
        if (k < 0 && !final) {
            // The valid beginning of a character that the next run completes.
            size_t left = static_cast<size_t>(end - p);
            std::memcpy(tail_, p, left);
            tail_n_ = static_cast<uint8_t>(left);
            break;
        }
        uint32_t form = k > 0 ? cp932::form_of(c) : cp932::NO_FORM;
        if (form == cp932::NO_FORM) {
            piece.put_out();
            p += replace(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p), out);
            continue;
        }
        if (form != cp932::LEFT_OUT) {
            if (form >= 0x100) piece.take(static_cast<char>(form >> 8));
            piece.take(static_cast<char>(form & 0xFF));
        }
        p += k;
    }
    piece.put_out();
}

// Writes the replacement for the bytes at p that do not convert and gives
// how many bytes it stands for: a character without a form as a whole,
// else one byte. A Shift-JIS lead byte stands with its trail byte unless
// that is an ASCII byte, which still shows (a line end, an ANSI sequence).
size_t TextConverter::replace(const char* p, size_t left, ByteSink& out) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
    Flaw f;
    size_t used = 1;
    if (direction_ == Direction::TO_UTF8) {
        out.put(REPLACEMENT_UTF8, 3);
        f.kind = Flaw::INVALID;
        f.byte = b[0];
        if (is_sjis_lead(b[0]) && left >= 2 && b[1] >= 0x80) used = 2;
    } else {
        out.put(&NO_FORM_BYTE, 1);
        uint32_t c = 0;
        size_t n = utf8_decode(b, left, c);
        if (n > 0) {
            f.kind = Flaw::NO_FORM;
            f.code_point = c;
            used = n;
        } else {
            f.kind = Flaw::INVALID;
            f.byte = b[0];
        }
    }
    if (flaw_.kind == Flaw::NONE) flaw_ = f;
    return used;
}

size_t convert_text(Direction d, const char* in, size_t n, char* out, size_t cap, Flaw* flaw) {
    if (cap == 0) return 0;
    TextConverter c(d);
    BufferSink sink(out, cap - 1);
    c.convert(in, n, sink);
    c.finish(sink);
    out[sink.used()] = 0;
    if (flaw != nullptr) *flaw = c.flaw();
    return sink.used();
}

void Utf8Check::feed(const char* bytes, size_t n) {
    if (!valid_) return;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < n; i++) {
        unsigned char b = p[i];
        if (need_ > 0) {
            if (b < low_ || b > high_) {
                valid_ = false;
                return;
            }
            need_--;
            low_ = 0x80;
            high_ = 0xBF;
            continue;
        }
        if (b < 0x80) continue;
        non_ascii_ = true;
        size_t len = utf8_length(b);
        if (len == 0) {
            valid_ = false;
            return;
        }
        need_ = static_cast<uint8_t>(len - 1);
        second_byte_range(b, low_, high_);
    }
}

void EncodingGuess::feed(const char* bytes, size_t n) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < n; i++) {
        unsigned char b = p[i];
        if (sjis_valid_) {
            if (lead_ != 0) {
                sjis_valid_ = cp932::pair_character(lead_, b) != cp932::INVALID;
                lead_ = 0;
            } else {
                uint32_t c = cp932::byte_character(b);
                if (c == cp932::LEAD)
                    lead_ = b;
                else
                    sjis_valid_ = c != cp932::INVALID;
            }
        }
        if (need_ > 0) {
            if (--need_ == 0) weight_ += length_ == 2 ? -1 : 2;
            continue;
        }
        size_t len = utf8_length(b);
        if (len > 1) {
            length_ = static_cast<uint8_t>(len);
            need_ = static_cast<uint8_t>(len - 1);
        }
    }
}

int utf8_sequence(const unsigned char* p, size_t left, uint32_t& code_point) {
    size_t n = utf8_length(p[0]);
    if (n == 0) return 0;
    if (n == 1) {
        code_point = p[0];
        return 1;
    }
    unsigned char low, high;
    second_byte_range(p[0], low, high);
    uint32_t c = p[0] & (0x7F >> n);
    for (size_t i = 1; i < n; i++) {
        if (i >= left) return -1;
        if (p[i] < low || p[i] > high) return 0;
        c = (c << 6) | (p[i] & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    code_point = c;
    return static_cast<int>(n);
}

size_t utf8_encode(uint32_t c, char* out) {
    unsigned char* o = reinterpret_cast<unsigned char*>(out);
    if (c < 0x80) {
        o[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        o[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        o[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        o[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        o[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        o[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }
    o[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
    o[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    o[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    o[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 4;
}

}  // namespace rill
