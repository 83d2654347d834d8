// The CP932 tables against the C library's CP932 converter, exhaustively:
// every byte alone, every lead byte with every byte after it, and every
// code point of the Basic Multilingual Plane with some beyond it, in the
// tables and through TextConverter. Skipped where the C library has no
// CP932 converter.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <string>

#include "platform/cp932.hpp"
#include "platform/encoding.hpp"

using namespace rill;

namespace {

// What the converter makes of a whole input: the bytes it wrote, or the
// errno that stopped it (EINVAL: the input ends inside a character).
struct Outcome {
    int error = 0;
    std::string out;
};

Outcome ask(iconv_t cd, const std::string& in) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char buf[16];
    char* p = const_cast<char*>(in.data());
    size_t left = in.size();
    char* o = buf;
    size_t room = sizeof buf;
    Outcome r;
    if (iconv(cd, &p, &left, &o, &room) == static_cast<size_t>(-1))
        r.error = errno;
    else
        r.out.assign(buf, static_cast<size_t>(o - buf));
    return r;
}

std::string utf8(uint32_t c) {
    char u[4];
    return std::string(u, utf8_encode(c, u));
}

std::string sjis(uint32_t form) {
    std::string s;
    if (form >= 0x100) s += static_cast<char>(form >> 8);
    s += static_cast<char>(form & 0xFF);
    return s;
}

// Both converters, opened once, closed at the end.
struct Converters {
    iconv_t to_utf8 = iconv_open("UTF-8", "CP932");
    iconv_t from_utf8 = iconv_open("CP932", "UTF-8");
    bool open() const {
        return to_utf8 != reinterpret_cast<iconv_t>(-1) &&
               from_utf8 != reinterpret_cast<iconv_t>(-1);
    }
    ~Converters() {
        if (to_utf8 != reinterpret_cast<iconv_t>(-1)) iconv_close(to_utf8);
        if (from_utf8 != reinterpret_cast<iconv_t>(-1)) iconv_close(from_utf8);
    }
};

std::string convert(Direction d, const std::string& in) {
    char out[16];
    size_t n = convert_text(d, in.data(), in.size(), out, sizeof out);
    return std::string(out, n);
}

}  // namespace

TEST(Cp932Tables, EqualTheCLibrarysConverterEveryCharacterBothWays) {
    Converters cv;
    if (!cv.open())
        GTEST_SKIP() << "the C library has no CP932 converter to compare the tables with";
    ASSERT_TRUE(open_converters());
    const std::string FFFD = "\xef\xbf\xbd";

    int pairs = 0;
    for (unsigned b = 0; b < 256; b++) {
        const std::string one(1, static_cast<char>(b));
        Outcome r = ask(cv.to_utf8, one);
        uint32_t c = cp932::byte_character(static_cast<unsigned char>(b));
        if (r.error == EINVAL) {
            ASSERT_EQ(c, cp932::LEAD) << "byte " << b;
        } else if (r.error == EILSEQ) {
            ASSERT_EQ(c, cp932::INVALID) << "byte " << b;
            EXPECT_EQ(convert(Direction::TO_UTF8, one), FFFD) << "byte " << b;
        } else {
            ASSERT_EQ(r.error, 0) << "byte " << b;
            ASSERT_EQ(utf8(c), r.out) << "byte " << b;
            EXPECT_EQ(convert(Direction::TO_UTF8, one), r.out) << "byte " << b;
        }
        if (c != cp932::LEAD) continue;
        for (unsigned t = 0; t < 256; t++) {
            const std::string two{static_cast<char>(b), static_cast<char>(t)};
            Outcome p = ask(cv.to_utf8, two);
            uint32_t pc =
                cp932::pair_character(static_cast<unsigned char>(b), static_cast<unsigned char>(t));
            if (p.error != 0) {
                ASSERT_EQ(p.error, EILSEQ) << "pair " << b << " " << t;
                ASSERT_EQ(pc, cp932::INVALID) << "pair " << b << " " << t;
                continue;
            }
            ASSERT_NE(pc, cp932::INVALID) << "pair " << b << " " << t;
            ASSERT_EQ(utf8(pc), p.out) << "pair " << b << " " << t;
            ASSERT_EQ(convert(Direction::TO_UTF8, two), p.out) << "pair " << b << " " << t;
            pairs++;
        }
    }
    EXPECT_GT(pairs, 7000);  // the whole repertoire was there to compare

    // Towards Shift-JIS. A character outside ASCII that the converter
    // gives an ASCII byte (the yen sign, the overline) has no form here;
    // the tag characters, which the converter leaves out, are left out.
    const uint32_t beyond[] = {0x10000, 0x1F600, 0x20B9F, 0xDFFFF, 0xE0000,
                               0xE0041, 0xE007F, 0xE0080, 0xE0100, 0x10FFFF};
    auto check = [&](uint32_t c) {
        const std::string text = utf8(c);
        Outcome r = ask(cv.from_utf8, text);
        uint32_t form = cp932::form_of(c);
        Flaw f;
        char out[8];
        size_t n =
            convert_text(Direction::FROM_UTF8, text.data(), text.size(), out, sizeof out, &f);
        if (r.error != 0 ||
            (c >= 0x80 && r.out.size() == 1 && static_cast<unsigned char>(r.out[0]) < 0x80)) {
            ASSERT_TRUE(r.error == 0 || r.error == EILSEQ) << "U+" << std::hex << c;
            ASSERT_EQ(form, cp932::NO_FORM) << "U+" << std::hex << c;
            EXPECT_EQ(std::string(out, n), "\x80") << "U+" << std::hex << c;
            EXPECT_EQ(f.kind, Flaw::NO_FORM) << "U+" << std::hex << c;
            EXPECT_EQ(f.code_point, c) << "U+" << std::hex << c;
        } else if (r.out.empty()) {
            ASSERT_EQ(form, cp932::LEFT_OUT) << "U+" << std::hex << c;
            EXPECT_EQ(n, 0u) << "U+" << std::hex << c;
            EXPECT_EQ(f.kind, Flaw::NONE) << "U+" << std::hex << c;
        } else {
            ASSERT_NE(form, cp932::NO_FORM) << "U+" << std::hex << c;
            ASSERT_EQ(sjis(form), r.out) << "U+" << std::hex << c;
            EXPECT_EQ(std::string(out, n), r.out) << "U+" << std::hex << c;
        }
    };
    for (uint32_t c = 0; c <= 0xFFFF; c++)
        if (c < 0xD800 || c > 0xDFFF) check(c);
    for (uint32_t c : beyond) check(c);
    EXPECT_EQ(cp932::form_of(0xA5), cp932::NO_FORM);
    EXPECT_EQ(cp932::form_of(0x203E), cp932::NO_FORM);
}
