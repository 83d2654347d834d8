// Writing a file so that a failure part-way never costs its old contents.
// A regular file, or a name where no file is yet, is written to a new file
// in the same directory, which is renamed over the target only when every
// byte and the close have succeeded; a failure removes the new file. A
// target that exists and is not a regular file (a device, a FIFO, a
// terminal), one that is where a standard descriptor already is, one
// reached through /proc (/dev/stdout), one whose owner a new file could
// not keep, and one whose directory refuses a new file, is opened and
// written in place as before. Where the disk has no room for a new file,
// the target is not touched and the write fails.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

struct stat;

namespace rill {

class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement();  // an unfinished file is removed, the target untouched
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Opens name for writing. False when it cannot be written at all.
    bool open(const char* name);
    // Appends bytes; false once a write has failed.
    bool write(const char* bytes, size_t n);
    // Closes the file and, for a new file, renames it over the target.
    // False when any write, the close or the rename failed (the target
    // then holds its old contents, or, written in place, what got there).
    bool finish();

private:
    bool open_new_file(const struct stat* old);
    void discard();

    std::FILE* file_ = nullptr;
    std::string target_;     // the file that receives the contents
    std::string temporary_;  // the new file; empty when written in place
    bool failed_ = false;
    bool disk_full_ = false;  // no room for the new file: nothing is written
};

// Removes the new file of a replacement that has not finished; safe in a
// signal handler (the run is ending and the target keeps its contents).
void remove_unfinished_file();

}  // namespace rill
