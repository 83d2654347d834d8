// Standard output with a buffer of its own. Output to a terminal is flushed
// after every printed line; output to a file or pipe is flushed when the
// buffer fills, before anything that lets another party see or produce
// output (a child process, an input read, a sleep), at the end of the run
// and on a fatal signal. The bytes and their order are those of a flush per
// line. The first write that fails (a full disk, a closed descriptor, a
// broken pipe while SIGPIPE is ignored) is remembered and everything after
// it is dropped: the run stops and says so. When the outside speaks UTF-8,
// every flush converts the Shift-JIS bytes on their way out; a character
// cut by the end of a flush is kept for the next one.
#pragma once
#include <cstddef>

#include "platform/encoding.hpp"

namespace rill {

class Output {
public:
    Output();
    ~Output();
    void write(const char* bytes, size_t n);
    void write(const char* text);
    void put(char c) { write(&c, 1); }
    // Marks the end of a printed line: a terminal sees it at once.
    void end_of_line() {
        if (line_flush_) flush();
    }
    void flush();
    // What a terminal shows of its current line: the bytes written to it
    // since the last line feed. Empty when output is not a terminal, and
    // when the line holds more than LINE_TAIL_CAPACITY bytes (the
    // overflowing flag then says so).
    const char* line_tail(size_t& n, bool& overflowing) const {
        n = tail_size_;
        overflowing = tail_overflow_;
        return tail_;
    }
    // True when standard output is a terminal and is not being captured.
    bool to_terminal() const { return line_flush_ && !capturing_; }
    // The terminal began a new line without this output (the echo of a
    // typed line's end).
    void line_started() {
        tail_size_ = 0;
        tail_overflow_ = false;
    }
    // Converts what is written from Shift-JIS to UTF-8 from now on.
    void convert_to_utf8(bool on);
    bool converting() const { return converter_ != nullptr; }
    // The errno of the first write that failed; 0 while none has.
    int error() const { return error_; }
    bool failed() const { return error_ != 0; }
    // For tests: collect output in memory instead of writing it.
    void capture(bool on);
    const char* captured() const;
    size_t captured_size() const;
    void clear_captured();

    static constexpr size_t LINE_TAIL_CAPACITY = 256;

private:
    static constexpr size_t CAPACITY = 1 << 16;
    void note_written(const char* bytes, size_t n);
    char* buffer_;
    size_t used_ = 0;
    bool line_flush_ = false;
    int error_ = 0;
    bool capturing_ = false;
    TextConverter to_utf8_{Direction::TO_UTF8};
    TextConverter* converter_ = nullptr;  // &to_utf8_ while converting
    char* capture_ = nullptr;
    size_t capture_size_ = 0, capture_cap_ = 0;
    char tail_[LINE_TAIL_CAPACITY];
    size_t tail_size_ = 0;
    bool tail_overflow_ = false;
};

// Writes whatever the process's output buffer holds, as far as standard
// output takes it without waiting (a pipe whose reader has stopped gets
// what room it has, the rest is dropped); safe in a signal handler (uses
// poll(2) and write(2) only).
void flush_output_from_signal();

// Keeps the standard descriptors 0, 1 and 2 from being taken by the files a
// script opens: one that is closed at start-up is opened for reading only,
// so that writes to it still fail as on a closed descriptor. Standard input
// is held on /dev/null (it reads as ended); standard output and standard
// error on the root folder, so that a name that reopens them (/dev/stdout,
// /dev/fd/2) opens nothing for writing either, as when they are closed.
void hold_standard_descriptors();

}  // namespace rill
