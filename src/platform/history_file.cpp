#include "platform/history_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace rill {

namespace {

// Makes each missing folder of the path to a file (mode 0700).
void make_folders(const std::string& file) {
    for (size_t i = 1; i < file.size(); i++) {
        if (file[i] != '/') continue;
        std::string dir = file.substr(0, i);
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
}

bool write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Up to limit bytes of fd from offset on.
void read_from(int fd, off_t offset, size_t limit, std::string& out) {
    char buf[65536];
    while (out.size() < limit) {
        size_t want = std::min(sizeof buf, limit - out.size());
        ssize_t n = ::pread(fd, buf, want, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
        offset += n;
    }
}

// The lines of a text that are not empty.
void split_lines(const std::string& text, std::vector<std::string>& lines) {
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        if (end > from) lines.emplace_back(text, from, end - from);
        from = end + 1;
    }
}

// Six characters for a new file's name that another process cannot guess.
void random_suffix(char* out) {
    static const char LETTERS[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet: the clock and the process number. The name is
        // only ever made where no file is, so a guess costs a retry.
        struct timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        uint64_t v = static_cast<uint64_t>(t.tv_nsec) * 2654435761u ^
                     static_cast<uint64_t>(t.tv_sec) ^ static_cast<uint64_t>(::getpid()) << 20;
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(v);
            v = v >> 8 | v << 56;
        }
    }
    for (size_t i = 0; i < sizeof bytes; i++) out[i] = LETTERS[bytes[i] % (sizeof LETTERS - 1)];
}

}  // namespace

HistoryFile::HistoryFile(size_t read_limit) : read_limit_(read_limit) {}

HistoryFile::~HistoryFile() { close(); }

void HistoryFile::close() {
    if (folder_ >= 0) ::close(folder_);
    folder_ = -1;
}

HistoryFile::Status HistoryFile::refuse(const std::string& what, const char* why) {
    problem_ = what + " " + why;
    close();
    return REFUSED;
}

HistoryFile::Status HistoryFile::open(const std::string& path) {
    close();
    problem_.clear();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size()) return SKIPPED;
    folder_path_ = slash == 0 ? std::string("/") : path.substr(0, slash);
    name_ = path.substr(slash + 1);
    make_folders(path);
    // The folder may be reached through links (a home folder elsewhere);
    // what counts is the folder opened.
    int fd = ::open(folder_path_.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOTDIR ? refuse(folder_path_, "is not a folder") : SKIPPED;
    folder_ = fd;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        close();
        return SKIPPED;
    }
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return refuse(folder_path_, "belongs to another user");
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return refuse(folder_path_, "can be written by others");
    Status status;
    int file = open_file(O_RDONLY, status);
    if (file >= 0) ::close(file);
    return status;
}

HistoryFile::Status HistoryFile::judge_file(int fd) {
    std::string path = folder_path_ + (folder_path_ == "/" ? "" : "/") + name_;
    struct stat st;
    if (::fstat(fd, &st) != 0) return SKIPPED;
    if (!S_ISREG(st.st_mode)) return refuse(path, "is not a regular file");
    if (st.st_uid != ::geteuid()) return refuse(path, "belongs to another user");
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return refuse(path, "can be written by others");
    return KEPT;
}

// Opens the file in its folder with flags, never through a link and never
// waiting (a FIFO is not opened at all). -1 and the status when there is no
// file (KEPT, unless it was to be made) or it cannot or may not be used.
int HistoryFile::open_file(int flags, Status& status) {
    status = SKIPPED;
    if (folder_ < 0) return -1;
    std::string path = folder_path_ + (folder_path_ == "/" ? "" : "/") + name_;
    struct stat st;
    if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return -1;
        if ((flags & O_CREAT) == 0) {
            status = KEPT;
            return -1;
        }
    } else if (S_ISLNK(st.st_mode)) {
        status = refuse(path, "is a symbolic link");
        return -1;
    } else if (!S_ISREG(st.st_mode)) {
        status = refuse(path, "is not a regular file");
        return -1;
    }
    int fd = ::openat(folder_, name_.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                      0600);
    if (fd < 0) {
        // Something else was put there meanwhile.
        if (errno == ELOOP) status = refuse(path, "is a symbolic link");
        if (errno == ENXIO) status = refuse(path, "is not a regular file");
        return -1;
    }
    status = judge_file(fd);
    if (status != KEPT) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Every line in the last read_limit bytes of the file; more_before says
// whether the file holds more before them.
HistoryFile::Status HistoryFile::read_tail(std::vector<std::string>& lines, bool& more_before) {
    lines.clear();
    more_before = false;
    Status status;
    int fd = open_file(O_RDONLY, status);
    if (fd < 0) return status;
    struct stat st;
    std::string text;
    if (::fstat(fd, &st) == 0) {
        size_t size = static_cast<size_t>(st.st_size);
        off_t from = size > read_limit_ ? static_cast<off_t>(size - read_limit_) : 0;
        read_from(fd, from, read_limit_, text);
        // A line begun before the bytes read is not whole: left out.
        char before = '\n';
        if (from > 0 && ::pread(fd, &before, 1, from - 1) == 1 && before != '\n') {
            size_t end = text.find('\n');
            text.erase(0, end == std::string::npos ? text.size() : end + 1);
        }
        more_before = from > 0;
    }
    ::close(fd);
    split_lines(text, lines);
    return KEPT;
}

HistoryFile::Status HistoryFile::newest_lines(size_t count, std::vector<std::string>& lines) {
    bool more_before;
    Status status = read_tail(lines, more_before);
    if (lines.size() > count)
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
    return status;
}

HistoryFile::Status HistoryFile::append(const std::string& line, size_t keep) {
    Status status;
    int fd = open_file(O_WRONLY | O_APPEND | O_CREAT, status);
    if (fd < 0) return status == KEPT ? SKIPPED : status;
    std::string bytes = line + "\n";
    write_all(fd, bytes.data(), bytes.size());
    struct stat st;
    bool check = ::fstat(fd, &st) == 0;
    ::close(fd);
    // A file too small to hold more lines than are kept (a line takes two
    // bytes at least) is not read again.
    if (check && static_cast<size_t>(st.st_size) > keep * 2) return cut(keep);
    return KEPT;
}

HistoryFile::Status HistoryFile::cut(size_t keep) {
    std::vector<std::string> lines;
    bool more_before;
    Status status = read_tail(lines, more_before);
    if (status != KEPT || (lines.size() <= keep && !more_before)) return status;
    size_t first = lines.size() > keep ? lines.size() - keep : 0;
    std::string kept;
    for (size_t i = first; i < lines.size(); i++) {
        kept += lines[i];
        kept += '\n';
    }
    // The new file takes a name no file has: nothing planted under a
    // name it might have had is followed or written.
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
        char suffix[6];
        random_suffix(suffix);
        temporary = name_ + ".";
        temporary.append(suffix, sizeof suffix);
        fd = ::openat(folder_, temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return KEPT;
    bool ok = write_all(fd, kept.data(), kept.size());
    if (::close(fd) != 0) ok = false;
    if (!ok || ::renameat(folder_, temporary.c_str(), folder_, name_.c_str()) != 0)
        ::unlinkat(folder_, temporary.c_str(), 0);
    return KEPT;
}

}  // namespace rill
