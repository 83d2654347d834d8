#include "platform/file_names.hpp"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "base/text.hpp"

namespace rill {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether a folder is one that other users may write: owned by another
// user, or writable by its group or by others. A folder that cannot be
// looked at counts as one.
bool others_may_write(const std::string& dir) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) return true;
    return st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// The entries of dir that differ from name only in ASCII letter case: how
// many there are (counting stops at two), the one in match.
int case_matches(const std::string& dir, const std::string& name, bool sjis, std::string& match) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return 0;
    int found = 0;
    while (found < 2) {
        struct dirent* e = readdir(d);
        if (e == nullptr) break;
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (same_but_case(e->d_name, name.c_str(), sjis)) {
            match = e->d_name;
            found++;
        }
    }
    closedir(d);
    return found;
}

// Walks the components of path, each taken as it is where it exists, else
// by its unique case match; out receives the path found. False when a
// component cannot be found, or has more than one match.
bool walk(const char* path, NameUse use, bool sjis, std::string& out) {
    out.clear();
    const char* p = path;
    if (*p == '/') out.push_back('/');
    while (*p == '/') p++;
    bool after_open_link = false;  // reached through a link in a folder others may write
    while (*p != 0) {
        const char* end = std::strchr(p, '/');
        size_t n = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
        std::string part(p, n);
        p += n;
        while (*p == '/') p++;
        bool last = *p == 0;
        std::string dir = out.empty() ? std::string(".") : out;
        std::string candidate = out + part;
        struct stat st;
        if (lstat(candidate.c_str(), &st) == 0) {
            if (use == NameUse::WRITE && S_ISLNK(st.st_mode) && others_may_write(dir)) after_open_link = true;
            out = candidate;
        } else {
            if (errno != ENOENT) return false;
            bool may_match = use == NameUse::READ || (!after_open_link && !others_may_write(dir));
            std::string match;
            int found = may_match ? case_matches(dir, part, sjis, match) : 0;
            if (found > 1) return false;
            if (found == 1)
                out += match;
            else if (last && use == NameUse::WRITE)
                out = candidate;  // a new file, named as written
            else
                return false;
        }
        if (!last) out.push_back('/');
    }
    // A name that ends in a separator names a folder: the separator stays,
    // so that the kernel never finds a file by it.
    size_t n = std::strlen(path);
    if (n > 0 && path[n - 1] == '/' && !out.empty() && out.back() != '/') out.push_back('/');
    return !out.empty();
}

}  // namespace

bool same_but_case(const char* a, const char* b, bool sjis) {
    size_t n = std::strlen(a);
    if (std::strlen(b) != n) return false;
    for (size_t i = 0; i < n; i++) {
        if (sjis && is_lead_byte(a[i]) && i + 1 < n) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
            i++;
        } else if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

const char* find_file_name(const TextEdges& edges, const char* name, NameUse use, char* buf, size_t cap) {
    const char* exact = outside_name(edges, name, buf, cap);
    if (exact == nullptr) return nullptr;
    struct stat st;
    if (lstat(exact, &st) == 0 || (errno != ENOENT && errno != ENOTDIR)) return exact;
    // A drive letter names nothing here.
    char first = lower(name[0]);
    if (first >= 'a' && first <= 'z' && name[1] == ':') return exact;
    // Each backslash a separator, two-byte characters stepped over.
    size_t n = std::strlen(name);
    if (n > PATH_MAX) return exact;
    char windows[PATH_MAX + 1];
    for (size_t i = 0; i <= n; i++) {
        windows[i] = name[i] == '\\' ? '/' : name[i];
        if (is_lead_byte(name[i]) && name[i + 1] != 0) {
            windows[i + 1] = name[i + 1];
            i++;
        }
    }
    char converted[PATH_MAX + 1];
    const char* outside = outside_name(edges, windows, converted, sizeof converted);
    std::string found;
    if (outside == nullptr || !walk(outside, use, !edges.utf8, found) || found.size() + 1 > cap) return exact;
    std::memcpy(buf, found.c_str(), found.size() + 1);
    return buf;
}

}  // namespace rill
