#include "platform/replace_file.hpp"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace rill {

namespace {

// The new file of the replacement under way, for a signal that ends the
// run before it finished: its directory and name, which a handler can
// unlink.
char unfinished_name[NAME_MAX + 1];
volatile sig_atomic_t unfinished_dir = -1;

void remember_unfinished(int dir, const std::string& name) {
    if (name.size() > NAME_MAX) return;
    std::memcpy(unfinished_name, name.c_str(), name.size() + 1);
    unfinished_dir = dir;
}

void forget_unfinished() { unfinished_dir = -1; }

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The standard descriptor, 1 or 2, that writes to the file st is, or -1.
// Standard output comes first; a descriptor open for reading only (a closed
// one is held on /dev/null that way) writes nothing.
int standard_writer(const struct stat& st) {
    for (int fd = 1; fd <= 2; fd++) {
        struct stat s;
        int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) continue;
        if (fstat(fd, &s) == 0 && same_file(s, st)) return fd;
    }
    return -1;
}

bool is_standard_input(const struct stat& st) {
    struct stat s;
    return fstat(0, &s) == 0 && same_file(s, st);
}

// Opens a path without following anything the kernel would not, and
// without waiting: a FIFO with no reader is opened again waiting for one,
// as the shell's > waits. O_NONBLOCK stays on the descriptor for now.
int open_target(const char* name, int more) {
    int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | more;
    int fd;
    while ((fd = ::open(name, flags | O_NONBLOCK, 0666)) < 0 && errno == EINTR) {
    }
    if (fd >= 0 || errno != ENXIO) return fd;
    while ((fd = ::open(name, flags, 0666)) < 0 && errno == EINTR) {
    }
    return fd;
}

// Whether the kernel refuses the name to an open that may create it, as
// the shell's > opens it. A FIFO whose reader has gone meanwhile is no
// refusal; a name that names another file by now is (the write would not
// go where it was judged to).
bool refused_with_create(const char* name, const struct stat& target) {
    int fd;
    while ((fd = ::open(name, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666)) < 0 && errno == EINTR) {
    }
    if (fd < 0) return errno != ENXIO;
    struct stat st;
    bool same = fstat(fd, &st) == 0 && same_file(st, target);
    ::close(fd);
    return !same;
}

// Splits a path into its directory ("." for a plain name) and its last
// part, into buffers of PATH_MAX + 1 and NAME_MAX + 1 bytes. False when
// either would not fit (no file has such a name).
bool split_path(const char* path, char* dir, char* base) {
    const char* slash = std::strrchr(path, '/');
    const char* last = slash == nullptr ? path : slash + 1;
    size_t dir_n = slash == nullptr ? 0 : slash == path ? 1 : static_cast<size_t>(slash - path);
    size_t base_n = std::strlen(last);
    if (dir_n > PATH_MAX || base_n > NAME_MAX) return false;
    if (slash == nullptr) {
        dir[0] = '.';
        dir_n = 1;
    } else {
        std::memcpy(dir, path, dir_n);
    }
    dir[dir_n] = 0;
    std::memcpy(base, last, base_n + 1);
    return true;
}

// Copies the access ACL and the user extended attributes of one file to
// another. False when the ACL could not be copied: the new file would then
// let in whom the old one kept out. A user attribute that will not go is
// left behind; others (security.capability, security labels) never go.
bool copy_attributes(int from, int to) {
    ssize_t size = flistxattr(from, nullptr, 0);
    if (size <= 0) return true;  // none, or attributes not kept here
    std::vector<char> names(static_cast<size_t>(size));
    size = flistxattr(from, names.data(), names.size());
    if (size < 0) return true;
    std::vector<char> value;
    for (const char* name = names.data(); name < names.data() + size; name += std::strlen(name) + 1) {
        bool acl = std::strcmp(name, "system.posix_acl_access") == 0;
        if (!acl && std::strncmp(name, "user.", 5) != 0) continue;
        ssize_t n = fgetxattr(from, name, nullptr, 0);
        if (n >= 0) {
            value.resize(static_cast<size_t>(n) + 1);
            n = fgetxattr(from, name, value.data(), value.size());
        }
        bool copied = n >= 0 && fsetxattr(to, name, value.data(), static_cast<size_t>(n), 0) == 0;
        if (acl && !copied) return false;
    }
    return true;
}

}  // namespace

FileReplacement::~FileReplacement() { discard(); }

void FileReplacement::discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        forget_unfinished();
        unlinkat(dir_, temporary_.c_str(), 0);
        temporary_.clear();
    }
    // A file the kernel made through a dangling link for a replacement
    // that never happened goes again, while its entry still names it.
    struct stat now;
    if (created_ && way_ == Way::REPLACE && fstatat(dir_, base_, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_file(now, target_) && now.st_size == 0)
        unlinkat(dir_, base_, 0);
    if (dir_ >= 0) ::close(dir_);
    dir_ = -1;
    way_ = Way::NONE;
    created_ = false;
    new_name_ = false;
}

bool FileReplacement::open(const char* name) {
    discard();
    failed_ = false;
    disk_full_ = false;
    if (name[0] == 0) return false;
    int fd = open_target(name, 0);
    if (fd < 0 && errno == ENOENT) {
        struct stat link;
        if (lstat(name, &link) != 0) return errno == ENOENT && open_new_file(name);
        // A dangling link: the kernel makes its target where > would.
        if (!S_ISLNK(link.st_mode)) return false;
        fd = open_target(name, O_CREAT);
        created_ = fd >= 0;
    }
    if (fd < 0 || fstat(fd, &target_) != 0) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    // The shell's > opens with O_CREAT, under which the kernel also refuses
    // a file or FIFO another user owns in a sticky folder that others may
    // write (fs.protected_regular, fs.protected_fifos): ask it the same.
    if (!created_ && (S_ISREG(target_.st_mode) || S_ISFIFO(target_.st_mode)) && refused_with_create(name, target_)) {
        ::close(fd);
        return false;
    }
    int standard = standard_writer(target_);
    if (standard >= 0) {
        ::close(fd);
        int copy = dup(standard);
        return copy >= 0 && write_through(copy);
    }
    if (is_standard_input(target_) && !S_ISREG(target_.st_mode) && !S_ISCHR(target_.st_mode)) {
        ::close(fd);  // standard input's own pipe
        return false;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!S_ISREG(target_.st_mode)) return write_through(fd);
    if (find_entry(name, fd) && start_replacement(fd)) {
        ::close(fd);
        return true;
    }
    // A full disk fails the write here: written in place, the old file
    // would be emptied and then fail the same way.
    if (disk_full_ || is_standard_input(target_)) {
        ::close(fd);
        discard();
        return false;
    }
    if (dir_ >= 0) ::close(dir_);
    dir_ = -1;
    if (ftruncate(fd, 0) != 0) {
        ::close(fd);
        return false;
    }
    return write_through(fd);
}

bool FileReplacement::write_through(int fd) {
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        ::close(fd);
        return false;
    }
    way_ = Way::THROUGH;
    return true;
}

// Finds the directory entry that names the file fd is open on: the name's
// own last part, or, where the kernel followed a link there, the path the
// kernel reports for the descriptor. Either is taken only when the entry
// names that very file.
bool FileReplacement::find_entry(const char* name, int fd) {
    if (enter_directory(name)) return true;
    char proc[32], real[PATH_MAX + 1];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(proc, real, PATH_MAX);
    if (n <= 0 || real[0] != '/') return false;
    real[n] = 0;
    return enter_directory(real);
}

// Opens the directory of path and keeps it when its entry names the target.
bool FileReplacement::enter_directory(const char* path) {
    char dir[PATH_MAX + 1];
    if (!split_path(path, dir, base_)) return false;
    if (base_[0] == 0 || std::strcmp(base_, ".") == 0 || std::strcmp(base_, "..") == 0) return false;
    int d = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    dir_synced_ = d >= 0;
    if (d < 0) d = ::open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat entry;
    if (d >= 0 && fstatat(d, base_, &entry, AT_SYMLINK_NOFOLLOW) == 0 && same_file(entry, target_)) {
        dir_ = d;
        return true;
    }
    if (d >= 0) ::close(d);
    return false;
}

// A new file in dir_ with a name no file has, open for writing; -1 when
// the directory refuses one (disk_full_ tells a disk with no room).
int FileReplacement::make_temporary(mode_t mode) {
    static unsigned counter = 0;
    static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^
                              (static_cast<unsigned long long>(getpid()) << 32) ^ (++counter * 0x9E3779B97F4A7C15ull);
    for (int attempt = 0; attempt < 100; attempt++) {
        char name[] = ".rill-XXXXXX";
        for (int i = 6; i < 12; i++) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            name[i] = LETTERS[(seed >> 33) % (sizeof LETTERS - 1)];
        }
        int fd = openat(dir_, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            temporary_ = name;
            remember_unfinished(dir_, temporary_);
            return fd;
        }
        if (errno != EEXIST) {
            disk_full_ = errno == ENOSPC || errno == EDQUOT;
            return -1;
        }
    }
    return -1;
}

// The new file for the regular file target is open on: it gets the old
// file's owner and group (a file that cannot get them back is written in
// place instead), its ACL and user attributes, then its mode.
bool FileReplacement::start_replacement(int target) {
    int fd = make_temporary(0600);
    if (fd < 0) return false;
    const struct stat& old = target_;
    bool kept = true;
    if ((old.st_uid != geteuid() || old.st_gid != getegid()) && fchown(fd, old.st_uid, old.st_gid) != 0) kept = false;
    kept = kept && copy_attributes(target, fd) && fchmod(fd, old.st_mode & 07777) == 0;
    if (kept) file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        ::close(fd);
        forget_unfinished();
        unlinkat(dir_, temporary_.c_str(), 0);
        temporary_.clear();
        return false;
    }
    way_ = Way::REPLACE;
    return true;
}

// A name where no file is: the new file is made in its directory with the
// mode a file made by > would get (0666 less the umask, or what the
// directory's default ACL gives), and takes the name only while it is free.
bool FileReplacement::open_new_file(const char* name) {
    char dir[PATH_MAX + 1];
    if (!split_path(name, dir, base_) || base_[0] == 0) return false;
    dir_ = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    dir_synced_ = dir_ >= 0;
    if (dir_ < 0) dir_ = ::open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_ < 0) return false;
    int fd = make_temporary(0666);
    if (fd >= 0) file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        if (fd >= 0) ::close(fd);
        discard();
        return false;
    }
    way_ = Way::REPLACE;
    new_name_ = true;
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
    if (std::fflush(f) != 0) failed_ = true;
    // The new contents reach the disk before the name does.
    if (way_ == Way::REPLACE && !failed_ && fsync(fileno(f)) != 0) failed_ = true;
    if (std::fclose(f) != 0) failed_ = true;
    if (way_ != Way::REPLACE) {
        way_ = Way::NONE;
        return !failed_;
    }
    // The entry must still name the file that was opened (or, for a new
    // name, still be free): what took its place meanwhile is left alone.
    struct stat now;
    bool held = fstatat(dir_, base_, &now, AT_SYMLINK_NOFOLLOW) == 0;
    bool entry_kept = new_name_ ? !held && errno == ENOENT : held && same_file(now, target_);
    if (failed_ || !entry_kept || renameat(dir_, temporary_.c_str(), dir_, base_) != 0) {
        discard();
        return false;
    }
    forget_unfinished();
    temporary_.clear();
    created_ = false;
    // The rename reaches the disk too; a file system that cannot flush a
    // directory says EINVAL.
    bool ok = !dir_synced_ || fsync(dir_) == 0 || errno == EINVAL;
    discard();
    return ok;
}

void remove_unfinished_file() {
    int dir = unfinished_dir;
    if (dir >= 0) {
        unfinished_dir = -1;
        unlinkat(dir, unfinished_name, 0);
    }
}

}  // namespace rill
