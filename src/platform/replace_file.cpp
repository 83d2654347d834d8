#include "platform/replace_file.hpp"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace rill {

namespace {

// The new file of the replacement under way, for a signal that ends the
// run before it finished: a copy of its path that a handler can unlink.
char unfinished_path[PATH_MAX + 1];
volatile sig_atomic_t unfinished = 0;

void remember_unfinished(const std::string& path) {
    if (path.size() > PATH_MAX) return;
    std::memcpy(unfinished_path, path.c_str(), path.size() + 1);
    unfinished = 1;
}

// The directory part of a path with its final slash ("" for a plain name).
std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool under_proc(const std::string& path) { return path.compare(0, 6, "/proc/") == 0; }

// Follows symbolic links from name to the file they lead to (or to the
// name where a dangling link would create it). False when the target must
// be written in place: reached through /proc (the process's own
// descriptors), or a chain of links too long to follow.
bool follow_links(const char* name, std::string& target) {
    target = name;
    for (int hops = 0; hops < 40; hops++) {
        if (under_proc(target)) return false;
        struct stat st;
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        char link[PATH_MAX + 1];
        ssize_t n = readlink(target.c_str(), link, PATH_MAX);
        if (n < 0) return false;
        link[n] = 0;
        target = link[0] == '/' ? std::string(link) : directory_of(target) + link;
    }
    return false;
}

// True when a standard descriptor already writes to or reads from this
// file: replacing it would leave that descriptor on the old file.
bool is_standard_file(const struct stat& st) {
    for (int fd = 0; fd <= 2; fd++) {
        struct stat s;
        if (fstat(fd, &s) == 0 && s.st_dev == st.st_dev && s.st_ino == st.st_ino) return true;
    }
    return false;
}

}  // namespace

FileReplacement::~FileReplacement() { discard(); }

void FileReplacement::discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        unfinished = 0;
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

bool FileReplacement::open(const char* name) {
    discard();
    failed_ = false;
    disk_full_ = false;
    struct stat st;
    bool replace = follow_links(name, target_);
    bool exists = replace && stat(target_.c_str(), &st) == 0;
    // A file this process may not write is refused in place, as before; a
    // device, a FIFO or a file a standard descriptor is on is written there.
    if (exists && (!S_ISREG(st.st_mode) || is_standard_file(st) || access(target_.c_str(), W_OK) != 0))
        replace = false;
    if (replace && open_new_file(exists ? &st : nullptr)) return true;
    // A full disk fails the write here: written in place, the old file
    // would be emptied and then fail the same way.
    if (disk_full_) return false;
    file_ = std::fopen(name, "wb");
    return file_ != nullptr;
}

bool FileReplacement::open_new_file(const struct stat* old) {
    std::string pattern = directory_of(target_) + ".rill-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) {
        // The directory refuses a new file (the target is then written in
        // place), or there is no room for one.
        disk_full_ = errno == ENOSPC || errno == EDQUOT;
        return false;
    }
    temporary_ = pattern;
    remember_unfinished(temporary_);
    bool kept = true;
    if (old != nullptr) {
        // The owner and group of the old file (a file that cannot get them
        // back is written in place instead), then its mode.
        if ((old->st_uid != geteuid() || old->st_gid != getegid()) && fchown(fd, old->st_uid, old->st_gid) != 0)
            kept = false;
        if (kept && fchmod(fd, old->st_mode & 07777) != 0) kept = false;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        if (fchmod(fd, 0666 & ~mask) != 0) kept = false;
    }
    if (kept) file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        ::close(fd);
        discard();
        return false;
    }
    return true;
}

bool FileReplacement::write(const char* bytes, size_t n) {
    if (failed_ || file_ == nullptr) return false;
    if (std::fwrite(bytes, 1, n, file_) != n) failed_ = true;
    return !failed_;
}

bool FileReplacement::finish() {
    if (file_ == nullptr) return false;
    std::FILE* f = file_;
    file_ = nullptr;
    if (std::fclose(f) != 0) failed_ = true;
    if (temporary_.empty()) return !failed_;
    if (!failed_ && std::rename(temporary_.c_str(), target_.c_str()) == 0) {
        unfinished = 0;
        temporary_.clear();
        return true;
    }
    discard();
    return false;
}

void remove_unfinished_file() {
    if (unfinished) {
        unfinished = 0;
        ::unlink(unfinished_path);
    }
}

}  // namespace rill
