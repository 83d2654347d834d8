// The calculator's history file: used only as a private regular file in a
// private folder, never through a link and never waiting on a FIFO; read
// from its end; cut through a new file of a fresh name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/history_file.hpp"

namespace {

namespace fs = std::filesystem;
using rill::HistoryFile;

struct TempDir {
    std::string path;
    TempDir() {
        char pattern[] = "/tmp/rill-history-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

std::string read_all(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& text, mode_t mode = 0600) {
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

// Lines "00000" .. of six bytes each, from first to end (not included).
std::string numbered(int first, int end) {
    std::string text;
    char line[16];
    for (int i = first; i < end; i++) {
        std::snprintf(line, sizeof line, "%05d\n", i);
        text += line;
    }
    return text;
}

TEST(HistoryFile, PrivateFileIsMadeReadAndAppended) {
    TempDir t;
    std::string folder = t.path + "/state/rill", path = folder + "/history";
    HistoryFile h;
    ASSERT_EQ(h.open(path), HistoryFile::KEPT);
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << "missing folders are made private";
    EXPECT_EQ(h.append("1+2", 1000), HistoryFile::KEPT);
    EXPECT_EQ(h.append("x=5", 1000), HistoryFile::KEPT);
    EXPECT_EQ(read_all(path), "1+2\nx=5\n");
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    std::vector<std::string> lines;
    EXPECT_EQ(h.newest_lines(1000, lines), HistoryFile::KEPT);
    EXPECT_EQ(lines, (std::vector<std::string>{"1+2", "x=5"}));
}

// Each case puts something in the place of the history file or its folder;
// none of them is used, none blocks, and nothing outside is written.
TEST(HistoryFile, WhatIsNotPrivateIsRefusedWithoutWaiting) {
    struct Case {
        const char* what;
        std::function<void(const std::string& folder, const std::string& outside)> setup;
        const char* problem;  // the end of problem()
        bool root_only;
    };
    const Case cases[] = {
        {"a link to a file", [](const std::string& d, const std::string& o) {
             symlink(o.c_str(), (d + "/history").c_str());
         }, "/history is a symbolic link", false},
        {"a dangling link", [](const std::string& d, const std::string& o) {
             symlink((o + ".new").c_str(), (d + "/history").c_str());
         }, "/history is a symbolic link", false},
        {"a FIFO", [](const std::string& d, const std::string&) {
             mkfifo((d + "/history").c_str(), 0600);
         }, "/history is not a regular file", false},
        {"a folder", [](const std::string& d, const std::string&) {
             mkdir((d + "/history").c_str(), 0700);
         }, "/history is not a regular file", false},
        {"a file others can write", [](const std::string& d, const std::string&) {
             write_file(d + "/history", "1\n", 0622);
         }, "/history can be written by others", false},
        {"a file its group can write", [](const std::string& d, const std::string&) {
             write_file(d + "/history", "1\n", 0620);
         }, "/history can be written by others", false},
        {"a folder others can write", [](const std::string& d, const std::string&) {
             write_file(d + "/history", "1\n");
             chmod(d.c_str(), 0777);
         }, "/rill can be written by others", false},
        {"a sticky folder everyone can write", [](const std::string& d, const std::string&) {
             chmod(d.c_str(), 01777);
         }, "/rill can be written by others", false},
        {"a file where the folder should be", [](const std::string& d, const std::string&) {
             rmdir(d.c_str());
             write_file(d, "");
         }, "/rill is not a folder", false},
        {"another user's file", [](const std::string& d, const std::string&) {
             write_file(d + "/history", "1\n");
             if (chown((d + "/history").c_str(), 4321, 4321) != 0) std::perror("chown");
         }, "/history belongs to another user", true},
        {"another user's folder", [](const std::string& d, const std::string&) {
             if (chown(d.c_str(), 4321, 4321) != 0) std::perror("chown");
         }, "/rill belongs to another user", true},
    };
    for (const Case& c : cases) {
        if (c.root_only && geteuid() != 0) continue;
        TempDir t;
        std::string folder = t.path + "/rill", outside = t.path + "/precious";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        write_file(outside, "mine\n");
        c.setup(folder, outside);
        HistoryFile h;
        EXPECT_EQ(h.open(folder + "/history"), HistoryFile::REFUSED) << c.what;
        const std::string& p = h.problem();
        EXPECT_TRUE(p.size() >= std::strlen(c.problem) &&
                    p.compare(p.size() - std::strlen(c.problem), std::string::npos, c.problem) == 0)
            << c.what << ": " << p;
        EXPECT_FALSE(h.in_use()) << c.what;
        EXPECT_EQ(h.append("1+1", 1000), HistoryFile::SKIPPED) << c.what;
        EXPECT_EQ(read_all(outside), "mine\n") << c.what;
        EXPECT_FALSE(fs::exists(outside + ".new")) << c.what;
    }
}

// The place of the file is judged again at every step: what is put there
// after the start is refused too.
TEST(HistoryFile, WhatIsPutThereLaterIsRefused) {
    for (bool fifo : {true, false}) {
        TempDir t;
        std::string path = t.path + "/rill/history", outside = t.path + "/precious";
        write_file(outside, "mine\n");
        HistoryFile h;
        ASSERT_EQ(h.open(path), HistoryFile::KEPT);
        if (fifo)
            mkfifo(path.c_str(), 0600);
        else
            symlink(outside.c_str(), path.c_str());
        EXPECT_EQ(h.append("1+1", 1000), HistoryFile::REFUSED) << h.problem();
        EXPECT_FALSE(h.in_use());
        EXPECT_EQ(read_all(outside), "mine\n");
    }
}

TEST(HistoryFile, NewestLinesComeFromTheEnd) {
    TempDir t;
    std::string path = t.path + "/rill/history";
    struct Case {
        size_t limit, count;
        int first;  // the first line expected; the last is always 9999
    };
    const Case cases[] = {
        {1u << 20, 1000, 9000},  // the whole file is read
        {6000, 1000, 9000},      // the limit falls between two lines
        {6003, 1000, 9000},      // it cuts a line, which is left out
        {3003, 1000, 9500},      // fewer lines than asked for fit
        {6000, 10, 9990},
    };
    ASSERT_EQ(mkdir((t.path + "/rill").c_str(), 0700), 0);
    write_file(path, numbered(0, 10000));
    for (const Case& c : cases) {
        HistoryFile h(c.limit);
        ASSERT_EQ(h.open(path), HistoryFile::KEPT);
        std::vector<std::string> lines;
        EXPECT_EQ(h.newest_lines(c.count, lines), HistoryFile::KEPT);
        std::string joined;
        for (const std::string& l : lines) joined += l + "\n";
        EXPECT_EQ(joined, numbered(c.first, 10000)) << c.limit << " " << c.count;
    }
}

// The cut keeps the newest lines and is written through a file of a name
// no file had: links planted under names like the old fixed one are left
// alone, and nothing is left beside the history.
TEST(HistoryFile, CutKeepsTheNewestLinesThroughAFreshFile) {
    for (size_t limit : {size_t{1} << 20, size_t{6000}}) {
        TempDir t;
        std::string folder = t.path + "/rill", path = folder + "/history";
        std::string outside = t.path + "/precious";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        write_file(outside, "mine\n");
        write_file(path, numbered(0, 1500 + static_cast<int>(limit == 6000) * 8500));
        std::string planted = folder + "/history.new" + std::to_string(getpid());
        symlink(outside.c_str(), planted.c_str());
        HistoryFile h(limit);
        ASSERT_EQ(h.open(path), HistoryFile::KEPT);
        EXPECT_EQ(h.cut(1000), HistoryFile::KEPT);
        int end = limit == 6000 ? 10000 : 1500;
        EXPECT_EQ(read_all(path), numbered(end - 1000, end)) << limit;
        EXPECT_EQ(read_all(outside), "mine\n");
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{path, planted}));
        // Appending beyond the limit cuts again.
        EXPECT_EQ(h.append("next", 1000), HistoryFile::KEPT);
        std::string text = read_all(path);
        EXPECT_EQ(text, numbered(end - 999, end) + "next\n");
    }
}

}  // namespace
