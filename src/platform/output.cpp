#include "platform/output.hpp"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string.h>

namespace rill {

namespace {
// The output that a fatal signal flushes: the first Output made.
Output* signal_output = nullptr;
char* signal_buffer = nullptr;
volatile size_t* signal_used = nullptr;
TextConverter* signal_converter = nullptr;  // set while that output converts

// Writes n bytes to standard output. Returns 0, or the errno of the write
// that failed. A descriptor left non-blocking by another process is waited
// for, not taken for a failure.
int write_all(const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(1, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                struct pollfd q = {1, POLLOUT, 0};
                if (poll(&q, 1, -1) >= 0 || errno == EINTR) continue;
            }
            return errno;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return 0;
}

// Writes to standard output what it takes without waiting, for a signal
// handler that must end the process whoever reads (or does not read) the
// output. Standard output's flags are never changed (its file is shared
// with the parent): each write follows a poll that found room, and is at
// most PIPE_BUF bytes, which a pipe with room takes whole at once. Returns
// 0 when every byte was written, EAGAIN when the rest would have to wait,
// or the errno of the write that failed.
int write_without_waiting(const char* p, size_t n) {
    while (n > 0) {
        struct pollfd q = {1, POLLOUT, 0};
        int ready = poll(&q, 1, 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready != 1 || (q.revents & POLLOUT) == 0) return EAGAIN;
        ssize_t w = ::write(1, p, n < PIPE_BUF ? n : PIPE_BUF);
        if (w < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (w == 0) return EAGAIN;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return 0;
}

// Converted bytes go straight to standard output, piece by piece, up to
// the first write that fails (or, from a signal handler, that would wait).
struct StandardOutputSink final : ByteSink {
    int error = 0;
    bool waits = true;
    void put(const char* bytes, size_t n) override {
        if (error == 0) error = waits ? write_all(bytes, n) : write_without_waiting(bytes, n);
    }
};

// The one branch between the byte-exact path and the converting one.
// Returns 0, or the errno of the write that failed.
int emit(TextConverter* converter, const char* p, size_t n, bool waits = true) {
    if (converter == nullptr) return waits ? write_all(p, n) : write_without_waiting(p, n);
    StandardOutputSink sink;
    sink.waits = waits;
    converter->convert(p, n, sink);
    return sink.error;
}
}  // namespace

Output::Output() {
    buffer_ = new char[CAPACITY];
    line_flush_ = ::isatty(1) != 0;
    if (signal_output == nullptr) {
        signal_output = this;
        signal_buffer = buffer_;
        signal_used = &used_;
    }
}

Output::~Output() {
    flush();
    if (converter_ != nullptr && error_ == 0) {
        // A character cut off at the very end shows as one that does not
        // convert.
        StandardOutputSink sink;
        to_utf8_.finish(sink);
    }
    if (signal_output == this) {
        signal_converter = nullptr;
        signal_output = nullptr;
        signal_buffer = nullptr;
        signal_used = nullptr;
    }
    delete[] buffer_;
    std::free(capture_);
}

void Output::write(const char* bytes, size_t n) {
    if (capturing_) {
        if (capture_size_ + n + 1 > capture_cap_) {
            size_t cap = capture_cap_ ? capture_cap_ : 1024;
            while (capture_size_ + n + 1 > cap) cap *= 2;
            char* p = static_cast<char*>(std::realloc(capture_, cap));
            if (p == nullptr) return;
            capture_ = p;
            capture_cap_ = cap;
        }
        std::memcpy(capture_ + capture_size_, bytes, n);
        capture_size_ += n;
        capture_[capture_size_] = 0;
        return;
    }
    if (error_ != 0) return;
    if (n >= CAPACITY) {
        flush();
        note_written(bytes, n);
        if (error_ == 0) error_ = emit(converter_, bytes, n);
        return;
    }
    if (used_ + n > CAPACITY) flush();
    std::memcpy(buffer_ + used_, bytes, n);
    used_ += n;
}

void Output::write(const char* text) { write(text, std::strlen(text)); }

void Output::flush() {
    if (used_ == 0) return;
    size_t n = used_;
    used_ = 0;
    note_written(buffer_, n);
    if (error_ == 0) error_ = emit(converter_, buffer_, n);
}

void Output::convert_to_utf8(bool on) {
    converter_ = on ? &to_utf8_ : nullptr;
    if (signal_output == this) signal_converter = converter_;
}

void Output::note_written(const char* bytes, size_t n) {
    if (!line_flush_) return;
    const void* nl = n > 0 ? memrchr(bytes, '\n', n) : nullptr;
    if (nl != nullptr) {
        const char* after = static_cast<const char*>(nl) + 1;
        n = static_cast<size_t>(bytes + n - after);
        bytes = after;
        tail_size_ = 0;
        tail_overflow_ = false;
    }
    if (tail_overflow_) return;
    if (tail_size_ + n > LINE_TAIL_CAPACITY) {
        tail_size_ = 0;
        tail_overflow_ = true;
        return;
    }
    std::memcpy(tail_ + tail_size_, bytes, n);
    tail_size_ += n;
}

void Output::capture(bool on) { capturing_ = on; }
const char* Output::captured() const { return capture_ ? capture_ : ""; }
size_t Output::captured_size() const { return capture_size_; }
void Output::clear_captured() {
    capture_size_ = 0;
    if (capture_) capture_[0] = 0;
}

void flush_output_from_signal() {
    if (signal_buffer == nullptr || signal_used == nullptr) return;
    size_t n = *signal_used;
    *signal_used = 0;
    if (signal_output->failed()) return;
    // The converter has no lock and allocates nothing: the signal that
    // interrupts a conversion ends the process, so it is never resumed.
    // What the output cannot take at once is dropped: the signal must end
    // the process even when no one reads its output.
    emit(signal_converter, signal_buffer, n, false);
}

void hold_standard_descriptors() {
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number: this one. A folder cannot be opened for
        // writing, through /proc/self/fd either.
        int got = fd == 0 ? -1 : ::open("/", O_RDONLY | O_DIRECTORY);
        if (got < 0) got = ::open("/dev/null", O_RDONLY);
        if (got >= 0 && got != fd) ::close(got);
    }
}

}  // namespace rill
