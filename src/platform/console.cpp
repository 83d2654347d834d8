#include "platform/console.hpp"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rill {

namespace {
// The settings the terminal had before poll mode changed them.
struct termios saved_settings;
volatile sig_atomic_t settings_saved = 0;
volatile sig_atomic_t settings_changed = 0;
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

}  // namespace

bool Console::fill(bool wait) {
    if (eof_ || memory_) return false;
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
        // In poll mode take one byte: the rest stays with the terminal.
        size_t want = !wait ? 1 : converting_ ? room - CONVERSION_SLACK : room;
        unsigned char raw[sizeof buffer_];
        unsigned char* into = converting_ ? raw : buffer_ + end_;
        ssize_t n;
        do n = ::read(0, into, want);
        while (n < 0 && errno == EINTR);
        if (n <= 0) {
            end_of_input();
            return start_ < end_;
        }
        if (!converting_) {
            end_ += static_cast<size_t>(n);
            return true;
        }
        // A character cut by the end of the read waits for the rest of it.
        if (deliver(raw, static_cast<size_t>(n))) return true;
    }
}

bool Console::deliver(const unsigned char* bytes, size_t n) {
    BufferSink sink(reinterpret_cast<char*>(buffer_ + end_), sizeof buffer_ - end_);
    if (converting_)
        from_utf8_.convert(reinterpret_cast<const char*>(bytes), n, sink);
    else
        sink.put(reinterpret_cast<const char*>(bytes), n);
    end_ += sink.used();
    return sink.used() > 0;
}

void Console::end_of_input() {
    eof_ = true;
    if (converting_) {
        BufferSink sink(reinterpret_cast<char*>(buffer_ + end_), sizeof buffer_ - end_);
        from_utf8_.finish(sink);
        end_ += sink.used();
    }
}

int Console::next_raw(bool wait) {
    if (start_ == end_ && !fill(wait)) return eof_ || memory_ ? -1 : -2;
    int c = buffer_[start_++];
    if (c == '\r') {
        // A carriage return directly followed by a line feed is one line feed.
        if (start_ == end_) fill(wait);
        if (start_ < end_ && buffer_[start_] == '\n') {
            start_++;
            return '\n';
        }
    }
    return c;
}

int Console::read_byte() {
    if (blocking_) {
        int c = next_raw(true);
        return c < 0 ? 0xFF : c;
    }
    int c = next_raw(false);
    return c < 0 ? '\n' : c;
}

}  // namespace rill
