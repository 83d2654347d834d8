// Reading files as the original platform's text mode reads them.
#pragma once
#include <cstddef>
#include <cstdio>
#include <memory>

namespace rill {

// A file read as text, one piece of a line at a time. The caller opens the
// file and closes it; every read of it goes through the reader, which may
// hold back the two bytes of a character for the next piece.
class TextReader {
public:
    explicit TextReader(std::FILE* f) : f_(f), buffer_(new unsigned char[BUFFER]) {}

    // Reads one piece of a line: up to and including its line end, at most
    // max_bytes bytes. A line end is a line feed, a carriage return
    // directly followed by a line feed, or a lone carriage return (old Mac
    // files), each read as one line feed; a line end directly after a full
    // piece is taken with it. With whole_characters, a two-byte Shift-JIS
    // character that the end of a full piece would split begins the next
    // piece instead (a lead byte directly before a line end or the end of
    // the file is no such character and stays). buf holds max_bytes + 1
    // bytes and is terminated. Returns the bytes read (0 at the end of the
    // file or on a read error: failed tells).
    size_t read_piece(char* buf, size_t max_bytes, bool whole_characters);

    // True when no byte follows.
    bool at_end();
    // Whether the last piece read ended its line (its line end in the
    // piece, or taken after a full piece): a character it cut off is broken.
    bool ended_line() const { return ended_line_; }
    bool failed() const { return std::ferror(f_) != 0; }

private:
    int get();
    void unget(int c);

    // The file is read in blocks: a byte costs no call into the C library.
    static constexpr size_t BUFFER = 16384;
    bool refill();

    std::FILE* f_;
    std::unique_ptr<unsigned char[]> buffer_;
    size_t next_ = 0, filled_ = 0;  // the bytes of buffer_ not read yet: next_ to filled_
    int held_[2] = {0, 0};  // bytes given back, the next to read last
    int held_count_ = 0;
    bool ended_line_ = false;
};

}  // namespace rill
