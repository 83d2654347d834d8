// Console input: one reader over standard input with its own buffer, shared
// by the blocking mode (the next byte, waiting for it) and the poll mode (a
// key already typed, or a line feed at once). A carriage return directly
// followed by a line feed reads as one line feed. End of input reads as
// 0xFF in blocking mode. When the outside speaks UTF-8, what is read is
// converted to Shift-JIS as it is delivered, a byte-order mark at its start
// left out. In poll mode on a terminal, the escape sequences of the cursor,
// editing and function keys arrive as the two bytes of platform/keys.hpp,
// both in the buffer at once, past the conversion.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "platform/encoding.hpp"

namespace rill {

class LineEditor;
class Output;

class Console {
public:
    Console();
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Blocking when true, poll mode when false. While poll mode is on and
    // standard input is a terminal, the terminal does not echo and delivers
    // every key at once; blocking mode gives back its own settings.
    void set_blocking(bool blocking);
    bool blocking() const { return blocking_; }

    // True once standard input has ended and every byte read before its
    // end has been taken: every further read gives end of input.
    bool at_end() const { return eof_ && start_ == end_ && given_back_count_ == 0; }

    // The next byte in the current mode (0..255).
    int read_byte();

    // Gives back a byte read_byte gave, for the next read_byte to give
    // again (in either mode: it counts as a key waiting). Two at most may
    // be given back at once; the last given back comes first.
    void unread_byte(int c) { given_back_[given_back_count_++] = static_cast<unsigned char>(c); }

    // For tests and the fuzzing harness: input taken from memory.
    void use_memory_input(const char* bytes, size_t n);
    bool memory_input() const { return memory_; }

    // From now on blocking reads take whole lines typed through a line
    // editor (standard input and output must be terminals): shown is the
    // program's output, whose current line stays in front of the typed
    // text. Returns the editor, or nullptr when the build has none.
    LineEditor* use_line_editor(Output& shown);
    LineEditor* line_editor() { return editor_.get(); }

    // Converts what is read from UTF-8 to Shift-JIS from now on.
    void convert_from_utf8(bool on) { converting_ = on; }

private:
    int next_raw(bool wait);  // -1: end of input, -2: nothing waiting
    bool fill(bool wait);
    bool fill_key();  // poll mode on a terminal: one key, false when none is waiting
    void fetch_line();
    static int editor_byte(void* self);
    // Every read byte run enters the buffer here (converted when the
    // outside speaks UTF-8); false when it gave no byte yet (a character
    // cut by the end of the run waits for the rest).
    bool deliver(const unsigned char* bytes, size_t n);
    void end_of_input();
    void end_plain_line();

    bool blocking_ = true;
    bool terminal_raw_ = false;
    bool terminal_keys_ = false;  // poll mode on a terminal: keys are translated
    bool escape_read_ = false;    // an Escape that begins the next key was read
    unsigned char buffer_[4096];
    size_t start_ = 0, end_ = 0;
    bool eof_ = false;
    bool memory_ = false;
    bool converting_ = false;
    TextConverter from_utf8_{Direction::FROM_UTF8};
    uint8_t bom_matched_ = 0;  // bytes of a byte-order mark read at the start (3: past it)
    std::unique_ptr<LineEditor> editor_;
    Output* shown_ = nullptr;
    bool editing_ = false;   // the editor reads: bytes stay as the terminal sent them
    bool plain_line_ = false;  // this line is read without the editor
    std::string line_;       // the typed line being delivered, with its line end
    size_t line_next_ = 0;   // its next byte
    unsigned char given_back_[2] = {0, 0};  // bytes given back, the next last
    int given_back_count_ = 0;
};

// Gives the terminal back its own settings (at exit and on ending signals;
// safe in a signal handler).
void restore_terminal();

}  // namespace rill
