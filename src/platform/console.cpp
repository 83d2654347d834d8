#include "platform/console.hpp"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/interrupt.hpp"
#include "platform/keys.hpp"
#include "platform/line_editor.hpp"
#include "platform/output.hpp"

namespace rill {

namespace {
// The settings the terminal had before poll mode changed them.
struct termios saved_settings;
volatile sig_atomic_t settings_saved = 0;
volatile sig_atomic_t settings_changed = 0;

// While the line editor reads, the terminal is in its editing mode: an
// ending signal gives it back the settings it had before.
void editing_terminal(bool on) {
    if (!on) {
        settings_changed = 0;
        return;
    }
    if (tcgetattr(0, &saved_settings) == 0) {
        settings_saved = 1;
        settings_changed = 1;
    }
}
// A sink that keeps what it is given.
struct StringSink final : public ByteSink {
    std::string text;
    void put(const char* bytes, size_t n) override { text.append(bytes, n); }
};

}  // namespace

void restore_terminal() {
    if (settings_changed) {
        tcsetattr(0, TCSANOW, &saved_settings);
        settings_changed = 0;
    }
}

Console::Console() = default;

Console::~Console() {
    if (terminal_raw_) restore_terminal();
}

LineEditor* Console::use_line_editor(Output& shown) {
    if (!LineEditor::built_in() || !LineEditor::terminal_can_edit() || memory_) return nullptr;
    if (!editor_) editor_ = std::make_unique<LineEditor>(editor_byte, this);
    shown_ = &shown;
    return editor_.get();
}

// The editor's bytes: those already buffered, then the terminal's.
int Console::editor_byte(void* self) {
    Console& c = *static_cast<Console*>(self);
    if (interrupt_pending()) return LineEditor::INTERRUPTED;
    if (c.start_ == c.end_ && !c.fill(true)) {
        if (c.eof_) return LineEditor::END_OF_INPUT;
        return LineEditor::terminal_changed() ? LineEditor::TERMINAL_CHANGED
                                              : LineEditor::INTERRUPTED;
    }
    return c.buffer_[c.start_++];
}

// One line typed through the editor, handed over here and only here as the
// bytes of the line and a line feed. Ctrl-C gives an empty line (the
// interrupt is taken: the line typed so far is all it stops); the end of
// input gives nothing and ends the input.
void Console::fetch_line() {
    line_.clear();
    line_next_ = 0;
    size_t n = 0;
    bool overflowing = false;
    shown_->flush();
    const char* shown = shown_->line_tail(n, overflowing);
    if (overflowing) {
        // More is on the line than the editor could draw again: the
        // terminal reads this line as it is.
        plain_line_ = true;
        return;
    }
    // What the terminal was sent: UTF-8 when output is converted.
    char sent[Output::LINE_TAIL_CAPACITY * 3 + 1];
    if (shown_->converting()) {
        n = convert_text(Direction::TO_UTF8, shown, n, sent, sizeof sent);
        shown = sent;
    }
    editing_terminal(true);
    editing_ = true;
    LineEditor::Result r = editor_->read_line(shown, n, line_);
    editing_ = false;
    editing_terminal(false);
    switch (r) {
        case LineEditor::LINE:
            // The terminal shows the line and its end: a new line begins.
            shown_->line_started();
            bom_matched_ = 3;  // typed text begins no file
            if (converting_) {
                // The terminal speaks UTF-8: the line goes in as Shift-JIS.
                StringSink sink;
                from_utf8_.convert(line_.data(), line_.size(), sink);
                from_utf8_.finish(sink);
                line_.swap(sink.text);
            }
            line_.push_back('\n');
            break;
        case LineEditor::INTERRUPT:
            take_interrupt();
            line_.assign(1, '\n');
            shown_->write("^C\n");
            shown_->flush();
            break;
        case LineEditor::END:
            line_.clear();
            eof_ = true;
            break;
        case LineEditor::UNAVAILABLE:
            // No editor after all: the terminal is read as it is.
            line_.clear();
            editor_.reset();
            break;
        case LineEditor::UNEDITED:
            line_.clear();
            plain_line_ = true;
            break;
    }
}

void Console::use_memory_input(const char* bytes, size_t n) {
    memory_ = true;
    if (n > sizeof buffer_) n = sizeof buffer_;
    std::memcpy(buffer_, bytes, n);
    start_ = 0;
    end_ = n;
    eof_ = true;
}

void Console::set_blocking(bool blocking) {
    if (blocking == blocking_) return;
    blocking_ = blocking;
    if (memory_) return;
    terminal_keys_ = !blocking && isatty(0);
    if (escape_read_) {
        // The Escape that a key read in poll mode kept is read next.
        escape_read_ = false;
        const unsigned char escape = 0x1B;
        if (start_ == end_) start_ = end_ = 0;
        if (end_ < sizeof buffer_) deliver(&escape, 1);
    }
    if (!blocking) {
        if (isatty(0)) {
            struct termios t;
            if (tcgetattr(0, &t) == 0) {
                if (!settings_saved) {
                    saved_settings = t;
                    settings_saved = 1;
                }
                t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
                t.c_cc[VMIN] = 1;
                t.c_cc[VTIME] = 0;
                if (tcsetattr(0, TCSANOW, &t) == 0) {
                    settings_changed = 1;
                    terminal_raw_ = true;
                }
            }
        }
    } else if (terminal_raw_) {
        restore_terminal();
        terminal_raw_ = false;
    }
}

namespace {

// Whether a byte can be read from standard input without waiting.
bool input_waiting() {
    struct pollfd p;
    p.fd = 0;
    p.events = POLLIN;
    p.revents = 0;
    int r;
    do r = poll(&p, 1, 0);
    while (r < 0 && errno == EINTR);
    return r > 0 && (p.revents & (POLLIN | POLLHUP)) != 0;
}

// Converting a run of n bytes gives at most n + 3 bytes (the kept part of
// a cut character and the rest of it): reads leave this much room.
constexpr size_t CONVERSION_SLACK = 4;

// One byte from the terminal, waiting at most timeout_ms milliseconds for
// it: the byte, -1 at the end of input, -2 when none came in time (a
// signal counts as the end of the wait).
int read_key_byte(int timeout_ms) {
    struct pollfd p = {0, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return -2;
    unsigned char c;
    ssize_t n = ::read(0, &c, 1);
    if (n == 1) return c;
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return -2;
    return -1;
}

// Room a key takes in the buffer: its longest sequence, and what the
// conversion may add to it.
constexpr size_t KEY_ROOM = 16;

}  // namespace

// A byte other than Escape is delivered as ever. After an Escape the bytes
// that follow are read while they begin a sequence of the table, each
// waited for at most ESCAPE_DELAY_MS: a whole sequence becomes the key's
// two bytes, put into the buffer as they are (they are no typed text for
// the conversion); anything else is delivered as the bytes read. An Escape
// that breaks off a sequence is kept: it begins the next key.
bool Console::fill_key() {
    if (!escape_read_ && !input_waiting()) return false;
    if (start_ == end_) start_ = end_ = 0;
    if (sizeof buffer_ - end_ < KEY_ROOM) {
        std::memmove(buffer_, buffer_ + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
        if (sizeof buffer_ - end_ < KEY_ROOM) return true;  // unread bytes fill it
    }
    unsigned char seq[8];
    int c = escape_read_ ? 0x1B : read_key_byte(0);
    escape_read_ = false;
    while (c != 0x1B) {
        if (c == -2) return false;
        if (c == -1) {
            end_of_input();
            return start_ < end_;
        }
        seq[0] = static_cast<unsigned char>(c);
        if (deliver(seq, 1)) return true;
        // A character cut by the end of the read waits for the rest of it.
        c = input_waiting() ? read_key_byte(0) : -2;
    }
    seq[0] = 0x1B;
    size_t n = 1;
    for (;;) {
        c = read_key_byte(ESCAPE_DELAY_MS);
        if (c < 0) break;
        if (c == 0x1B) {
            escape_read_ = true;
            break;
        }
        seq[n++] = static_cast<unsigned char>(c);
        unsigned char code = 0;
        KeyMatch m = match_key(seq + 1, n - 1, code);
        if (m == KeyMatch::KEY) {
            buffer_[end_++] = KEY_PREFIX;
            buffer_[end_++] = code;
            bom_matched_ = 3;
            return true;
        }
        if (m == KeyMatch::NONE || n == sizeof seq) break;
    }
    // A lone Escape, or bytes that are no sequence of the table.
    deliver(seq, n);
    if (c == -1) end_of_input();
    return start_ < end_;
}

bool Console::fill(bool wait) {
    if (eof_ || memory_) return false;
    if (!wait && terminal_keys_ && !editing_) return fill_key();
    for (;;) {
        if (!wait && !input_waiting()) return false;
        if (start_ == end_) start_ = end_ = 0;
        if (sizeof buffer_ - end_ <= CONVERSION_SLACK) {
            std::memmove(buffer_, buffer_ + start_, end_ - start_);
            end_ -= start_;
            start_ = 0;
        }
        size_t room = sizeof buffer_ - end_;
        if (room <= CONVERSION_SLACK) return true;  // unread bytes fill it
        // In poll mode take one byte: the rest stays with the terminal. The
        // line editor takes the terminal's bytes as they are: the line it
        // makes of them is converted as a whole.
        const bool convert = converting_ && !editing_;
        size_t want = !wait ? 1 : convert ? room - CONVERSION_SLACK : room;
        unsigned char raw[sizeof buffer_];
        unsigned char* into = convert ? raw : buffer_ + end_;
        // Ctrl-C in the calculator, or a change of the terminal the line
        // editor draws on, breaks the wait: nothing was read.
        auto wait_broken = [&] {
            return interrupt_pending() || (editing_ && LineEditor::terminal_changed());
        };
        ssize_t n;
        for (;;) {
            n = ::read(0, into, want);
            if (n >= 0 || (errno == EINTR && wait_broken())) break;
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) break;
            // Standard input left non-blocking by another process: nothing
            // to read yet is not its end.
            if (!wait) return false;
            struct pollfd q = {0, POLLIN, 0};
            if (poll(&q, 1, -1) < 0 && errno == EINTR && wait_broken()) return false;
        }
        if (n < 0 && errno == EINTR) return false;
        if (n <= 0) {
            end_of_input();
            return start_ < end_;
        }
        if (!convert) {
            end_ += static_cast<size_t>(n);
            return true;
        }
        // A character cut by the end of the read waits for the rest of it.
        if (deliver(raw, static_cast<size_t>(n))) return true;
    }
}

bool Console::deliver(const unsigned char* bytes, size_t n) {
    BufferSink sink(reinterpret_cast<char*>(buffer_ + end_), sizeof buffer_ - end_);
    if (converting_) {
        // A byte-order mark that begins the input is no text; bytes that
        // only began like one are.
        while (bom_matched_ < 3 && n > 0) {
            if (bytes[0] != static_cast<unsigned char>(UTF8_BOM[bom_matched_])) {
                from_utf8_.convert(UTF8_BOM, bom_matched_, sink);
                bom_matched_ = 3;
                break;
            }
            bom_matched_++;
            bytes++;
            n--;
        }
        from_utf8_.convert(reinterpret_cast<const char*>(bytes), n, sink);
    } else
        sink.put(reinterpret_cast<const char*>(bytes), n);
    end_ += sink.used();
    return sink.used() > 0;
}

void Console::end_of_input() {
    eof_ = true;
    if (converting_ && !editing_) {
        BufferSink sink(reinterpret_cast<char*>(buffer_ + end_), sizeof buffer_ - end_);
        if (bom_matched_ < 3) from_utf8_.convert(UTF8_BOM, bom_matched_, sink);
        bom_matched_ = 3;
        from_utf8_.finish(sink);
        end_ += sink.used();
    }
}

int Console::next_raw(bool wait) {
    if (line_next_ < line_.size()) return static_cast<unsigned char>(line_[line_next_++]);
    if (wait && editor_ && !eof_ && !plain_line_) {
        fetch_line();
        if (line_next_ < line_.size()) return static_cast<unsigned char>(line_[line_next_++]);
    }
    if (start_ == end_ && !fill(wait)) return eof_ || memory_ ? -1 : -2;
    int c = buffer_[start_++];
    if (c == '\n') end_plain_line();
    if (c == '\r') {
        // A carriage return directly followed by a line feed is one line feed.
        if (start_ == end_) fill(wait);
        if (start_ < end_ && buffer_[start_] == '\n') {
            start_++;
            end_plain_line();
            return '\n';
        }
        end_plain_line();
    }
    return c;
}

// A line read without the editor has ended: the terminal's echo of its
// line end began a new line.
void Console::end_plain_line() {
    if (plain_line_ && shown_ != nullptr) shown_->line_started();
    plain_line_ = false;
}

int Console::read_byte() {
    if (given_back_count_ > 0) return given_back_[--given_back_count_];
    if (blocking_) {
        int c = next_raw(true);
        return c < 0 ? 0xFF : c;
    }
    int c = next_raw(false);
    return c < 0 ? '\n' : c;
}

}  // namespace rill
