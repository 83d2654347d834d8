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

bool Console::fill(bool wait) {
    if (eof_ || memory_) return false;
    if (!wait) {
        struct pollfd p;
        p.fd = 0;
        p.events = POLLIN;
        p.revents = 0;
        int r;
        do r = poll(&p, 1, 0);
        while (r < 0 && errno == EINTR);
        if (r <= 0 || (p.revents & (POLLIN | POLLHUP)) == 0) return false;
    }
    // In poll mode take one byte: the rest stays with the terminal.
    size_t want = wait ? sizeof buffer_ - end_ : 1;
    if (start_ == end_) start_ = end_ = 0;
    if (want == 0 || end_ == sizeof buffer_) {
        std::memmove(buffer_, buffer_ + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
        want = wait ? sizeof buffer_ - end_ : 1;
    }
    ssize_t n;
    do n = ::read(0, buffer_ + end_, want);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        eof_ = true;
        return false;
    }
    end_ += static_cast<size_t>(n);
    return true;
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
