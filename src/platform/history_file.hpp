// The calculator's history file, handled as a private file. Its folder is
// opened once (made with mode 0700 where missing) and every later step goes
// through that folder's descriptor. The folder must be a folder that no one
// but its owner can write to, owned by the user or by root; the file must be
// a regular file of the user's that no one else can write to, and is never
// reached through a symbolic link. A FIFO or a device in its place is judged
// without waiting for it. The cut to the newest lines is written to a new
// file of a fresh name, made only where no file is, then renamed over the
// history.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace rill {

class HistoryFile {
public:
    enum Status {
        KEPT,      // the history is read from and written to the file
        SKIPPED,   // the file cannot be used (it cannot be read or written):
                   // passed over silently
        REFUSED,   // the file or its folder is not private (problem() says
                   // how): the history lasts as long as the process
    };

    // read_limit: the most bytes read from the end of the file.
    explicit HistoryFile(size_t read_limit = DEFAULT_READ_LIMIT);
    ~HistoryFile();
    HistoryFile(const HistoryFile&) = delete;
    HistoryFile& operator=(const HistoryFile&) = delete;

    // Opens the folder of path and judges it and the file (a file that is
    // not there yet is made by the first append).
    Status open(const std::string& path);
    // True between an open that gave KEPT and a close or a refusal.
    bool in_use() const { return folder_ >= 0; }
    void close();

    // The newest count lines that are not empty, oldest first, into lines:
    // those in the last read_limit bytes of the file (a line cut by that
    // limit is left out). None when the file is missing or not in use.
    Status newest_lines(size_t count, std::vector<std::string>& lines);
    // Appends line and a line feed, then keeps the newest keep lines when
    // the file holds more. The file is made (mode 0600) when missing.
    Status append(const std::string& line, size_t keep);
    // Keeps the newest keep lines of the file (when it holds more, or more
    // than read_limit bytes).
    Status cut(size_t keep);

    // What is wrong with the file or its folder after REFUSED, a sentence
    // that names it ("/home/u/.local/state/rill/history is a symbolic
    // link").
    const std::string& problem() const { return problem_; }

    static constexpr size_t DEFAULT_READ_LIMIT = 16u << 20;

private:
    Status refuse(const std::string& what, const char* why);
    Status judge_file(int fd);
    int open_file(int flags, Status& status);
    Status read_tail(std::vector<std::string>& lines, bool& more_before);

    size_t read_limit_;
    int folder_ = -1;
    std::string folder_path_;
    std::string name_;  // the file's name in its folder
    std::string problem_;
};

}  // namespace rill
