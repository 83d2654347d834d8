#include "platform/keys.hpp"

namespace rill {

// Every sequence after Escape that rill knows, by key, with the terminals
// that send it: xterm in its normal and its application cursor mode, the
// Linux console, rxvt, tmux and screen (the last two as their own TERM
// types describe them). A sequence that is not here is delivered as its
// bytes.
const KeySequence KEY_SEQUENCES[] = {
    {"[A", 0x48, "Up"},        // xterm normal, Linux console, rxvt, tmux, screen
    {"OA", 0x48, "Up"},        // application cursor mode (xterm, rxvt, tmux, screen)
    {"[B", 0x50, "Down"},
    {"OB", 0x50, "Down"},
    {"[D", 0x4B, "Left"},
    {"OD", 0x4B, "Left"},
    {"[C", 0x4D, "Right"},
    {"OC", 0x4D, "Right"},
    {"[H", 0x47, "Home"},      // xterm normal
    {"OH", 0x47, "Home"},      // xterm application mode
    {"[1~", 0x47, "Home"},     // Linux console, tmux, screen
    {"[7~", 0x47, "Home"},     // rxvt
    {"[F", 0x4F, "End"},
    {"OF", 0x4F, "End"},
    {"[4~", 0x4F, "End"},
    {"[8~", 0x4F, "End"},
    {"[5~", 0x49, "Page Up"},  // every terminal of the table
    {"[6~", 0x51, "Page Down"},
    {"[2~", 0x52, "Insert"},
    {"[3~", 0x53, "Delete"},
    {"OP", 0x3B, "F1"},        // xterm, tmux, screen
    {"[[A", 0x3B, "F1"},       // Linux console
    {"[11~", 0x3B, "F1"},      // rxvt
    {"OQ", 0x3C, "F2"},
    {"[[B", 0x3C, "F2"},
    {"[12~", 0x3C, "F2"},
    {"OR", 0x3D, "F3"},
    {"[[C", 0x3D, "F3"},
    {"[13~", 0x3D, "F3"},
    {"OS", 0x3E, "F4"},
    {"[[D", 0x3E, "F4"},
    {"[14~", 0x3E, "F4"},
    {"[15~", 0x3F, "F5"},      // xterm, rxvt, tmux, screen
    {"[[E", 0x3F, "F5"},       // Linux console
    {"[17~", 0x40, "F6"},      // F6 to F12: every terminal of the table
    {"[18~", 0x41, "F7"},
    {"[19~", 0x42, "F8"},
    {"[20~", 0x43, "F9"},
    {"[21~", 0x44, "F10"},
    {"[23~", 0x85, "F11"},
    {"[24~", 0x86, "F12"},
};

const size_t KEY_SEQUENCE_COUNT = sizeof KEY_SEQUENCES / sizeof KEY_SEQUENCES[0];

KeyMatch match_key(const unsigned char* bytes, size_t n, unsigned char& code) {
    bool prefix = false;
    for (const KeySequence& k : KEY_SEQUENCES) {
        const unsigned char* s = reinterpret_cast<const unsigned char*>(k.after_escape);
        size_t i = 0;
        while (i < n && s[i] != 0 && s[i] == bytes[i]) i++;
        if (i < n) continue;
        if (s[i] == 0) {
            code = k.code;
            return KeyMatch::KEY;
        }
        prefix = true;
    }
    return prefix ? KeyMatch::PREFIX : KeyMatch::NONE;
}

}  // namespace rill
