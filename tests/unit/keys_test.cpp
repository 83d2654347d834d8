// The key table of src/platform/keys.cpp: what the poll-mode reader relies
// on (the terminal path itself is tests/tty/keys_test.py).
#include <gtest/gtest.h>

#include <cstring>

#include "platform/keys.hpp"

using namespace rill;

namespace {

KeyMatch match(const char* text, unsigned char& code) {
    return match_key(reinterpret_cast<const unsigned char*>(text), std::strlen(text), code);
}

}  // namespace

// A whole sequence is taken as soon as it is read, so none may begin
// another; and every proper beginning of one asks for more.
TEST(KeysTest, NoSequenceBeginsAnotherAndEveryBeginningWaits) {
    for (size_t i = 0; i < KEY_SEQUENCE_COUNT; i++) {
        const char* s = KEY_SEQUENCES[i].after_escape;
        for (size_t j = 0; j < KEY_SEQUENCE_COUNT; j++) {
            if (i == j) continue;
            const char* t = KEY_SEQUENCES[j].after_escape;
            EXPECT_FALSE(std::strcmp(s, t) == 0) << s << " twice";
            EXPECT_FALSE(std::strncmp(s, t, std::strlen(s)) == 0) << s << " begins " << t;
        }
        unsigned char code = 0;
        EXPECT_EQ(match(s, code), KeyMatch::KEY) << s;
        EXPECT_EQ(code, KEY_SEQUENCES[i].code) << s;
        for (size_t n = 1; n < std::strlen(s); n++) {
            std::string part(s, n);
            EXPECT_EQ(match(part.c_str(), code), KeyMatch::PREFIX) << part;
        }
    }
}

TEST(KeysTest, BytesOutsideTheTableMatchNothing) {
    unsigned char code = 0x77;
    for (const char* text : {"x", "[1;", "[1;5A", "[Z", "O", "[[F", "[9~", "[16~", "[22~", "[25~"}) {
        KeyMatch m = match(text, code);
        // "O" alone begins the application-mode sequences.
        EXPECT_EQ(m, std::strcmp(text, "O") == 0 ? KeyMatch::PREFIX : KeyMatch::NONE) << text;
    }
    EXPECT_EQ(code, 0x77);
}
