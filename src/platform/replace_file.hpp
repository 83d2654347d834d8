// Writing a file so that a failure part-way never costs its old contents,
// and only where the shell's > would write.
//
// The name is opened for writing through the kernel first (without
// blocking, without taking a terminal as the controlling one, without
// emptying anything), so every symbolic link on the way is judged by the
// kernel exactly as for >, fs.protected_symlinks included; rill never
// resolves a link itself. A regular file or FIFO is asked for once more
// with O_CREAT, as > asks, so that fs.protected_regular and
// fs.protected_fifos judge it too. What the descriptor turns out to be
// decides the rest:
//   - the file or device standard output or standard error is on (by
//     device and inode): written through that descriptor, so the lines
//     follow what was printed (the caller flushes its own output first);
//   - a device, a FIFO (which waits for its reader, as for >), a terminal:
//     written through the new descriptor;
//   - a regular file: a new file is made beside it, in the directory whose
//     entry names the opened file, with its owner, group, mode, ACL and
//     user extended attributes, flushed to the disk, and renamed over that
//     entry only when every byte and the close succeeded and the entry still
//     names the file opened; then the directory is flushed too. Other hard
//     links of the old file keep the old contents.
// A name where nothing is gets a new file made the same way. A regular file
// whose directory refuses a new file, whose owner or ACL a new file could
// not keep, or whose entry cannot be found (a link at the end of the name
// and no /proc to ask where the kernel went) is written in place, as > would
// write it; standard input's file never is.
// Where the disk has no room for a new file, nothing is written.
#pragma once
#include <limits.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdio>
#include <string>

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
    // False when any write, the flushes, the close or the rename failed
    // (the target then holds its old contents, or, written in place, what
    // got there), and when the target's entry came to name another file.
    bool finish();

private:
    enum class Way { NONE, THROUGH, REPLACE };

    bool write_through(int fd);
    bool find_entry(const char* name, int fd);
    bool enter_directory(const char* path);
    bool start_replacement(int target);
    bool open_new_file(const char* name);
    int make_temporary(mode_t mode);
    void discard();

    Way way_ = Way::NONE;
    std::FILE* file_ = nullptr;
    int dir_ = -1;           // the directory whose entry is replaced
    bool dir_synced_ = true;  // dir_ can be flushed to the disk
    char base_[NAME_MAX + 1] = {};  // the entry's name in dir_
    std::string temporary_;  // the new file's name in dir_; empty when none
    struct stat target_ {};  // the opened file (a replacement of one)
    bool new_name_ = false;  // no file was there: the entry must stay free
    bool created_ = false;   // the kernel made the file through a dangling link
    bool failed_ = false;
    bool disk_full_ = false;  // no room for the new file: nothing is written
};

// Removes the new file of a replacement that has not finished; safe in a
// signal handler (the run is ending and the target keeps its contents).
void remove_unfinished_file();

}  // namespace rill
