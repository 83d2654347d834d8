// Writes the tables of cp932.hpp as a C++ source, by asking the C library's
// CP932 converter about every byte, every lead byte with every byte after
// it, and every code point, through the same two converters a conversion
// would open (CP932 -> UTF-8 and UTF-8 -> CP932). The build runs it on the
// build machine:
//     make_cp932_tables BUILD/cp932_tables.cpp
// It stops with a message, writing nothing, where the converter does
// something the tables cannot say.
#include <gnu/libc-version.h>
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/cp932.hpp"

using namespace rill::cp932;

namespace {

[[noreturn]] void fail(const char* what, unsigned value) {
    std::fprintf(stderr, "make_cp932_tables: %s (0x%X)\n", what, value);
    std::exit(1);
}

// What the converter made of one input: the bytes written when it took
// all of it, else the errno that stopped it.
struct Outcome {
    int error = 0;
    std::string out;
};

Outcome ask(iconv_t cd, const std::string& in) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char buf[32];
    char* p = const_cast<char*>(in.data());
    size_t left = in.size();
    char* o = buf;
    size_t room = sizeof buf;
    Outcome r;
    if (iconv(cd, &p, &left, &o, &room) == static_cast<size_t>(-1)) {
        r.error = errno;
        return r;
    }
    if (left != 0) fail("input left over", static_cast<unsigned char>(in[0]));
    r.out.assign(buf, static_cast<size_t>(o - buf));
    return r;
}

// The one code point a UTF-8 text holds; fails on any other text.
uint32_t only_code_point(const std::string& s, unsigned asked) {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(s.data());
    size_t n = s.size();
    uint32_t c = 0;
    if (n == 1 && u[0] < 0x80)
        c = u[0];
    else if (n == 2 && (u[0] & 0xE0) == 0xC0)
        c = (u[0] & 0x1Fu) << 6 | (u[1] & 0x3Fu);
    else if (n == 3 && (u[0] & 0xF0) == 0xE0)
        c = (u[0] & 0x0Fu) << 12 | (u[1] & 0x3Fu) << 6 | (u[2] & 0x3Fu);
    else
        fail("not one character of the Basic Multilingual Plane", asked);
    if (c == LEAD || c == INVALID) fail("a code point the tables keep as a mark", asked);
    return c;
}

std::string utf8_of(uint32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// Writes values as C array rows of sixteen.
void put_values(std::FILE* f, const uint16_t* v, size_t n, int width) {
    for (size_t i = 0; i < n; i++) {
        std::fprintf(f, "%s0x%0*X,", i % 16 == 0 ? "    " : " ", width, v[i]);
        if (i % 16 == 15 || i + 1 == n) std::fputc('\n', f);
    }
}

// Writes the rows of a two-level table, each under a label that name(i,
// label, cap) writes; row 0, the one that holds nothing, is labelled so.
template <typename Name>
void put_rows(std::FILE* f, const std::vector<std::vector<uint16_t>>& rows, Name name) {
    for (size_t i = 0; i < rows.size(); i++) {
        char label[32] = "nothing";
        if (i > 0) name(i, label, sizeof label);
        std::fprintf(f, "    {  // %s\n", label);
        put_values(f, rows[i].data(), rows[i].size(), 4);
        std::fprintf(f, "    },\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_cp932_tables OUT.cpp\n");
        return 2;
    }
    iconv_t to_utf8 = iconv_open("UTF-8", "CP932");
    iconv_t from_utf8 = iconv_open("CP932", "UTF-8");
    if (to_utf8 == reinterpret_cast<iconv_t>(-1) || from_utf8 == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "make_cp932_tables: the C library has no CP932 converter\n");
        return 1;
    }

    // Shift-JIS towards Unicode: a byte alone converts, begins a character
    // (the converter wants more), or is none; a lead byte with any byte
    // after it converts as the one character of both, or is none.
    uint16_t byte_character[256];
    std::vector<std::vector<uint16_t>> rows(1, std::vector<uint16_t>(TRAIL_COUNT, INVALID));
    uint8_t lead_row[256] = {};
    for (unsigned b = 0; b < 256; b++) {
        Outcome r = ask(to_utf8, std::string(1, static_cast<char>(b)));
        if (r.error == 0)
            byte_character[b] = static_cast<uint16_t>(only_code_point(r.out, b));
        else if (r.error == EINVAL)
            byte_character[b] = LEAD;
        else if (r.error == EILSEQ)
            byte_character[b] = INVALID;
        else
            fail("unexpected error for a byte", b);
        if (byte_character[b] != LEAD) continue;
        std::vector<uint16_t> row(TRAIL_COUNT, INVALID);
        bool any = false;
        for (unsigned t = 0; t < 256; t++) {
            Outcome p = ask(to_utf8, std::string{static_cast<char>(b), static_cast<char>(t)});
            if (p.error == EILSEQ) continue;
            if (p.error != 0) fail("unexpected error for a pair", b << 8 | t);
            if (t < TRAIL_FIRST || t >= TRAIL_FIRST + TRAIL_COUNT)
                fail("a trail byte out of range", b << 8 | t);
            row[t - TRAIL_FIRST] = static_cast<uint16_t>(only_code_point(p.out, b << 8 | t));
            any = true;
        }
        if (any) {
            if (rows.size() > 0xFF) fail("too many rows", b);
            lead_row[b] = static_cast<uint8_t>(rows.size());
            rows.push_back(row);
        }
    }
    if (byte_character[0x5C] != 0x5C || byte_character[0x7E] != 0x7E)
        fail("ASCII is not ASCII", 0x5C);

    // Unicode towards Shift-JIS, in blocks; blocks alike are kept once.
    // A character outside ASCII that the converter gives an ASCII byte
    // (the yen sign, the overline) keeps no form.
    std::vector<std::vector<uint16_t>> blocks(1, std::vector<uint16_t>(BLOCK_SIZE, NO_FORM));
    std::map<std::vector<uint16_t>, uint16_t> known{{blocks[0], 0}};
    std::vector<uint16_t> block_index(0x10000 >> BLOCK_SHIFT);
    unsigned look_alikes = 0;
    for (uint32_t start = 0; start < 0x10000; start += BLOCK_SIZE) {
        std::vector<uint16_t> block(BLOCK_SIZE, NO_FORM);
        for (uint32_t c = start; c < start + BLOCK_SIZE; c++) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;  // no UTF-8 text holds a surrogate
            Outcome r = ask(from_utf8, utf8_of(c));
            if (r.error == EILSEQ) continue;
            if (r.error != 0) fail("unexpected error for a code point", c);
            const unsigned char* o = reinterpret_cast<const unsigned char*>(r.out.data());
            if (r.out.size() == 1) {
                if (c >= 0x80 && o[0] < 0x80) {
                    look_alikes++;
                    continue;
                }
                block[c - start] = o[0];
            } else if (r.out.size() == 2 && o[0] >= 0x81) {
                block[c - start] = static_cast<uint16_t>(o[0] << 8 | o[1]);
            } else {
                fail("a form of neither one nor two bytes", c);
            }
        }
        auto found = known.find(block);
        if (found == known.end()) {
            found = known.emplace(block, static_cast<uint16_t>(blocks.size())).first;
            blocks.push_back(block);
        }
        block_index[start >> BLOCK_SHIFT] = found->second;
    }
    // Beyond U+FFFF nothing has a form, and the tag characters are left out
    // (is_left_out says which).
    for (uint32_t c = 0x10000; c <= 0x10FFFF; c++) {
        Outcome r = ask(from_utf8, utf8_of(c));
        bool left_out = r.error == 0 && r.out.empty();
        if (left_out != is_left_out(c) || (!left_out && r.error != EILSEQ))
            fail("a character beyond U+FFFF that is_left_out does not foresee", c);
    }

    std::string tmp = std::string(argv[1]) + ".new";
    std::FILE* f = std::fopen(tmp.c_str(), "w");
    if (f == nullptr) {
        std::perror(tmp.c_str());
        return 1;
    }
    std::fprintf(f,
                 "// Written by make_cp932_tables.cpp from the CP932 converter of the C\n"
                 "// library (glibc %s) at build time. %u character(s)\n"
                 "// outside ASCII that the converter gives an ASCII byte keep no form.\n"
                 "#include \"platform/cp932.hpp\"\n\n"
                 "namespace rill::cp932 {\n\n",
                 gnu_get_libc_version(), look_alikes);
    std::fprintf(f, "const uint16_t BYTE_CHARACTER[256] = {\n");
    put_values(f, byte_character, 256, 4);
    std::fprintf(f, "};\n\nconst uint8_t LEAD_ROW[256] = {\n");
    uint16_t wide_rows[256];
    for (unsigned b = 0; b < 256; b++) wide_rows[b] = lead_row[b];
    put_values(f, wide_rows, 256, 2);
    std::fprintf(f, "};\n\nconst uint16_t PAIR_CHARACTER[%zu][TRAIL_COUNT] = {\n", rows.size());
    put_rows(f, rows, [&](size_t i, char* label, size_t cap) {
        for (unsigned b = 0; b < 256; b++)
            if (lead_row[b] == i) std::snprintf(label, cap, "lead byte 0x%02X", b);
    });
    std::fprintf(f, "};\n\nconst uint16_t BLOCK_INDEX[0x10000 >> BLOCK_SHIFT] = {\n");
    put_values(f, block_index.data(), block_index.size(), 3);
    std::fprintf(f, "};\n\nconst uint16_t BLOCK_FORM[%zu][BLOCK_SIZE] = {\n", blocks.size());
    put_rows(f, blocks, [&](size_t i, char* label, size_t cap) {
        for (size_t k = block_index.size(); k-- > 0;)
            if (block_index[k] == i) std::snprintf(label, cap, "U+%04zX", k << BLOCK_SHIFT);
    });
    std::fprintf(f, "};\n\n}  // namespace rill::cp932\n");
    iconv_close(to_utf8);
    iconv_close(from_utf8);
    if (std::fclose(f) != 0 || std::rename(tmp.c_str(), argv[1]) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(stderr,
                 "make_cp932_tables: %zu rows, %zu blocks, %u look-alike(s) without a form\n",
                 rows.size(), blocks.size(), look_alikes);
    return 0;
}
