// Fuzz target: the text primitives, each on a buffer of exactly the size
// its callers give it (so that a write past the end is a sanitizer report),
// compared where it is cheap with a plain reference written from the rules.
// Input: one byte choosing the operation, then the text; operations that
// take a second text (a pattern) find it after the first zero byte. The
// wildcard search of `match` is here too, and the platform's readers of
// outside bytes: the key table of poll mode, the text-mode piece reader,
// the script judge, the two converters fed in two runs, and the
// letter-case comparison of file names.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "state/interpreter.hpp"
#include "state/line_table.hpp"
#include "core/run_loop.hpp"
#include "base/text.hpp"
#include "builtins/pattern.hpp"
#include "expr/expression.hpp"
#include "core/loader.hpp"
#include "platform/encoding.hpp"
#include "platform/file_names.hpp"
#include "platform/keys.hpp"
#include "platform/text_file.hpp"

namespace {

using rill::MAX_TEXT;
using rill::TEXT_BUFFER_SIZE;

// Aborts rather than returning, so the fuzzer keeps the input that broke the property; it does not
// depend on assertions being enabled in the build.
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

// A work buffer of the size callers use, holding text cut at MAX_TEXT.
struct Buffer {
    // The heap block is exactly 8194 bytes, so a write at index 8194 is reported. Bytes after the
    // terminator stay uninitialized.
    std::unique_ptr<char[]> data{new char[TEXT_BUFFER_SIZE]};
    explicit Buffer(const std::string& text) {
        size_t n = text.size() < static_cast<size_t>(MAX_TEXT) ? text.size() : MAX_TEXT;
        std::memcpy(data.get(), text.data(), n);
        data[n] = 0;
    }
    char* get() { return data.get(); }
};

// The character boundaries of a text: positions where a character starts.
std::vector<bool> boundaries(const char* t) {
    size_t n = std::strlen(t);
    std::vector<bool> b(n + 1, false);
    size_t i = 0;
    while (i < n) {
        b[i] = true;
        // A lead byte takes the next byte with it, unless that is the terminator: a lead byte at
        // the very end counts as one character, which keeps i from passing n.
        i += (rill::is_lead_byte(t[i]) && t[i + 1] != 0) ? 2 : 1;
    }
    b[n] = true;
    return b;
}

const char* reference_find(const char* text, const char* pattern) {
    if (text[0] == 0 || pattern[0] == 0) return nullptr;
    size_t n = std::strlen(text), m = std::strlen(pattern);
    std::vector<bool> b = boundaries(text);
    // Only the start of a match must be a boundary, so a pattern equal to the second byte of a
    // two-byte character is not found there. The test of i + m comes first to keep memcmp inside
    // the text.
    for (size_t i = 0; i < n; i++)
        if (b[i] && i + m <= n && std::memcmp(text + i, pattern, m) == 0) return text + i;
    return nullptr;
}

std::string reference_replace(const char* text, const char* pattern, const char* replacement) {
    std::string out;
    const char* cur = text;
    for (;;) {
        const char* m = reference_find(cur, pattern);
        if (m == nullptr) break;
        out.append(cur, static_cast<size_t>(m - cur));
        out.append(replacement);
        // The search resumes after the match, so matches never overlap: "aaa" with pattern "aa"
        // gives one replacement and then "a". Boundaries are counted afresh from this point.
        cur = m + std::strlen(pattern);
    }
    out.append(cur);
    // The cut comes after all replacements: 8192 one-byte matches, each replaced by two bytes,
    // give 16384 bytes, of which the first 8192 remain.
    if (out.size() > static_cast<size_t>(MAX_TEXT)) out.resize(MAX_TEXT);
    return out;
}

void run(uint8_t op, const std::string& a, const std::string& b) {
    Buffer text(a);
    char* t = text.get();
    Buffer pattern(b);
    switch (op % 20) {
        case 0: {
            Buffer dst("");
            size_t n = rill::copy_text(dst.get(), a.c_str());
            check(n <= static_cast<size_t>(MAX_TEXT) && dst.get()[n] == 0, "copy_text length");
            break;
        }
        case 1: {
            const char* r = rill::find_text(const_cast<const char*>(t), pattern.get());
            check(r == reference_find(t, pattern.get()), "find_text");
            break;
        }
        case 2: {
            char* r = rill::find_unquoted(t, pattern.get());
            if (r != nullptr) {
                size_t m = std::strlen(pattern.get());
                check(r >= t && r + m <= t + std::strlen(t) && std::memcmp(r, pattern.get(), m) == 0,
                      "find_unquoted match");
            }
            break;
        }
        case 3: {
            std::string before = t;
            rill::remove_spaces(t);
            check(std::strlen(t) <= before.size(), "remove_spaces length");
            if (before.find('"') == std::string::npos)
                check(std::strchr(t, ' ') == nullptr, "remove_spaces left a space");
            break;
        }
        case 4: rill::trim_right(t); break;
        case 5: rill::trim_left(t); break;
        case 6: {
            rill::trim_blanks(t);
            size_t n = std::strlen(t);
            check(n == 0 || (!rill::is_blank(t[0]) && !rill::is_blank(t[n - 1])), "trim_blanks");
            break;
        }
        case 7: {
            rill::FieldSplitter s;
            size_t total = std::strlen(t);
            int fields = 0;
            for (char* f = rill::split_fields(s, t, b.empty() ? ',' : b[0]); f != nullptr;
                 f = rill::next_field(s)) {
                check(f >= t && f <= t + total, "split field outside the text");
                if (++fields > MAX_TEXT + 1) check(false, "too many fields");
            }
            break;
        }
        case 8: {
            Buffer out("");
            std::string expected = pattern.get()[0] == 0 ? "" : reference_replace(t, pattern.get(), "\x01\x02");
            Buffer copy(t);
            char* r = rill::replace_all(out.get(), copy.get(), pattern.get(), "\x01\x02");
            if (pattern.get()[0] == 0)
                check(r == nullptr, "replace_all with an empty pattern");
            else
                check(r == out.get() && expected == out.get(), "replace_all");
            break;
        }
        case 9: {
            size_t n = std::strlen(t);
            char* rest = rill::split_head(t);
            check(rest >= t && rest <= t + n, "split_head rest outside the text");
            break;
        }
        case 10: {
            size_t used = 0;
            double v = rill::read_decimal(t, &used);
            check(used <= std::strlen(t), "read_decimal length");
            std::string prefix(t, used);
            double w = used == 0 ? 0.0 : std::strtod(prefix.c_str(), nullptr);
            bool hex = prefix.find_first_of("xX") != std::string::npos;
            check(hex || (v == w) || (v != v && w != w), "read_decimal value");
            (void)rill::text_to_double(t);
            (void)rill::text_to_int(t);
            break;
        }
        case 11: {
            auto in = std::make_unique<rill::Interpreter>();
            Buffer out("");
            rill::clean_line(*in, out.get(), a.c_str());
            check(std::strlen(out.get()) <= static_cast<size_t>(MAX_TEXT), "clean_line length");
            break;
        }
        case 12: (void)rill::is_assignment(t); break;
        case 13: {
            auto in = std::make_unique<rill::Interpreter>();
            in->out.capture(true);
            Buffer out("");
            rill::rewrite_indexes(*in, out.get(), t);
            check(std::strlen(out.get()) <= static_cast<size_t>(MAX_TEXT), "rewrite_indexes length");
            break;
        }
        case 14: {
            rill::WildcardMatch m = rill::wildcard_search(pattern.get(), t);
            size_t n = std::strlen(t);
            if (m.found) check(m.start <= n && m.length <= n - m.start, "wildcard match outside the text");
            break;
        }
        case 15: {
            // The key table: a key is exactly one of its sequences, a prefix
            // begins a longer one, anything else begins none.
            unsigned char code = 0;
            const unsigned char* bytes = reinterpret_cast<const unsigned char*>(a.data());
            size_t n = a.size() < 8 ? a.size() : 8;
            rill::KeyMatch m = rill::match_key(bytes, n, code);
            bool whole = false, longer = false;
            for (size_t k = 0; k < rill::KEY_SEQUENCE_COUNT; k++) {
                const char* seq = rill::KEY_SEQUENCES[k].after_escape;
                size_t len = std::strlen(seq);
                if (len >= n && std::memcmp(seq, a.data(), n) == 0) {
                    if (len == n) whole = true;
                    else longer = true;
                }
            }
            check(m == (whole ? rill::KeyMatch::KEY : longer ? rill::KeyMatch::PREFIX : rill::KeyMatch::NONE),
                  "match_key");
            break;
        }
        case 16: {
            // The piece reader on a small piece size (from the pattern):
            // every byte read once, pieces within their size, two-byte
            // characters whole where asked.
            size_t most = b.empty() ? 8190 : 2 + static_cast<unsigned char>(b[0]) % 14;
            bool whole = b.size() > 1 && (b[1] & 1);
            std::string bytes = a;
            std::FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
            if (f == nullptr) break;
            rill::TextReader reader(f);
            std::vector<char> piece(most + 1);
            size_t total = 0;
            for (size_t got; (got = reader.read_piece(piece.data(), most, whole)) > 0;) {
                check(got <= most && piece[got] == 0, "read_piece size");
                check(!reader.ended_line() || got == most || piece[got - 1] == '\n', "read_piece line end");
                total += got;
                check(total <= bytes.size(), "read_piece read more than the file");
            }
            std::fclose(f);
            break;
        }
        case 17: {
            // The script judge, fed in pieces as the loader reads them.
            rill::ScriptJudge judge;
            size_t step = b.empty() ? 8191 : 1 + static_cast<unsigned char>(b[0]);
            int line = 0;
            for (size_t at = 0; at < a.size(); at += step)
                judge.feed(a.data() + at, a.size() - at < step ? a.size() - at : step, ++line);
            judge.end(line);
            check(!judge.reads_as_utf8() || judge.refusal().kind == rill::Flaw::NONE, "judge: refused but UTF-8");
            break;
        }
        case 18: {
            // A converter fed in two runs gives what one run gives.
            rill::open_converters();
            size_t cut = a.empty() ? 0 : (b.empty() ? 0 : static_cast<unsigned char>(b[0])) % (a.size() + 1);
            for (rill::Direction d : {rill::Direction::FROM_UTF8, rill::Direction::TO_UTF8}) {
                std::string one(4 * a.size() + 8, 0), two(4 * a.size() + 8, 0);
                rill::TextConverter c1(d), c2(d);
                rill::BufferSink s1(one.data(), one.size()), s2(two.data(), two.size());
                c1.convert(a.data(), a.size(), s1);
                c1.finish(s1);
                c2.convert(a.data(), cut, s2);
                c2.convert(a.data() + cut, a.size() - cut, s2);
                c2.finish(s2);
                check(s1.used() == s2.used() && std::memcmp(one.data(), two.data(), s1.used()) == 0,
                      "converter in two runs");
            }
            break;
        }
        case 19: {
            // Letter-case comparison of names: symmetric, and true for the name itself.
            for (bool sjis : {false, true}) {
                check(rill::same_but_case(t, t, sjis), "same_but_case of itself");
                check(rill::same_but_case(t, pattern.get(), sjis) == rill::same_but_case(pattern.get(), t, sjis),
                      "same_but_case symmetric");
            }
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char* p = reinterpret_cast<const char*>(data + 1);
    size_t n = size - 1;
    // The bytes 01 'a' 'b' 00 'b' select operation 1 with text "ab" and pattern "b". Without a
    // zero byte the pattern is empty.
    const char* z = static_cast<const char*>(std::memchr(p, 0, n));
    std::string a = z ? std::string(p, z) : std::string(p, n);
    std::string b = z ? std::string(z + 1, p + n) : std::string();
    // This also makes a pattern that begins with a zero byte empty, so the split operation falls
    // back to a comma instead of using zero as its separator.
    b = b.c_str();  // a pattern is a zero-terminated text
    run(data[0], a, b);
    return 0;
}
