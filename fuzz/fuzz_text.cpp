// Fuzz target: the text primitives, each on a buffer of exactly the size
// its callers give it (so that a write past the end is a sanitizer report),
// compared where it is cheap with a plain reference written from the rules.
// Input: one byte choosing the operation, then the text; operations that
// take a second text (a pattern) find it after the first zero byte. The
// wildcard search of `match` is here too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/interpreter.hpp"
#include "core/line_table.hpp"
#include "core/run_loop.hpp"
#include "base/text.hpp"
#include "builtins/pattern.hpp"
#include "expr/expression.hpp"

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

// Many operations edit t in place, so whatever a check needs from the original text (its length, a
// copy, the expected result) is taken before the call.
void run(uint8_t op, const std::string& a, const std::string& b) {
    Buffer text(a);
    char* t = text.get();
    Buffer pattern(b);
    // The modulus must equal the number of cases. Changing it also changes which operation a saved
    // input selects.
    switch (op % 15) {
        case 0: {
            Buffer dst("");
            // The source is the uncut text, so inputs longer than MAX_TEXT reach the truncation.
            size_t n = rill::copy_text(dst.get(), a.c_str());
            check(n <= static_cast<size_t>(MAX_TEXT) && dst.get()[n] == 0, "copy_text length");
            break;
        }
        case 1: {
            const char* r = rill::find_text(const_cast<const char*>(t), pattern.get());
            // Comparing pointers checks that the first match was chosen, and that both searches
            // agree when there is none.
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
            // Spaces may remain when the text has a quote, so only quote-free texts must end up
            // without any.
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
                // A text of MAX_TEXT separators has MAX_TEXT + 1 fields; a higher count means the
                // walk ran past the end of the list.
                if (++fields > MAX_TEXT + 1) check(false, "too many fields");
            }
            break;
        }
        case 8: {
            Buffer out("");
            // The two-byte replacement makes one-byte patterns grow the text, which exercises the
            // size limit.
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
            // strtod sees only the consumed prefix: for "12abc" with used at 2, it reads "12".
            // Hexadecimal prefixes are exempt from the comparison, and two NaN results count as
            // equal.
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
            // The start is checked first, so that n - m.start cannot wrap around.
            if (m.found) check(m.start <= n && m.length <= n - m.start, "wildcard match outside the text");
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
