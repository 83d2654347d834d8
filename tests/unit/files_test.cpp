// fread and fwrite under the sandbox hooks of the fuzzing harness, which a
// script cannot set: with files switched off every open fails (-1) and
// nothing is created; with a file root, plain names are opened inside it and
// names with a directory part fail. fread under lowered file limits, and how
// a TextReader cuts a file into pieces.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "state/interpreter.hpp"
#include "core/run_loop.hpp"
#include "platform/file_names.hpp"
#include "platform/replace_file.hpp"
#include "platform/text_file.hpp"

namespace {

// Runs the given statement lines as a program in a fresh state of in.
void run_lines(rill::Interpreter& in, std::initializer_list<const char*> lines) {
    rill::reset_program(in);
    int k = 1;
    for (const char* line : lines) in.lines.append_line(line, k++);
    in.lines.append_end_marker();
    rill::register_labels(in);
    rill::run(in, 1);
}

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/rill-files-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    bool exists(const std::string& name) const {
        return std::filesystem::exists(path + "/" + name);
    }
};

class FilesSandbox : public ::testing::Test {
protected:
    rill::Interpreter in;
    TempDir dir;
    void SetUp() override { in.out.capture(true); }
};

TEST_F(FilesSandbox, DisabledFilesFailWithoutTouchingAnything) {
    std::ofstream(dir.path + "/present.txt") << "line\n";
    in.sandbox.disable_files = true;
    std::string write = "fwrite a,\"" + dir.path + "/made.txt\",1";
    std::string read = "fread b,\"" + dir.path + "/present.txt\"";
    run_lines(in, {"a[\"1\"]=\"x\"", "b[\"1\"]=\"kept\"", write.c_str(), "w=fwrite", read.c_str()});
    EXPECT_EQ(in.vars.get_number("w"), -1);
    EXPECT_EQ(in.vars.get_number("fread"), -1);
    EXPECT_STREQ(in.vars.get_text("b[\"1\"]"), "\"kept");
    EXPECT_FALSE(dir.exists("made.txt"));
}

TEST_F(FilesSandbox, FileRootConfinesNames) {
    in.sandbox.file_root = dir.path;
    std::string outside = "fwrite a,\"" + dir.path + "/outside.txt\",1";
    run_lines(in, {"a[\"1\"]=\"x\"", "fwrite a,\"inside.txt\",1", "w1=fwrite", outside.c_str(),
                   "w2=fwrite", "fread b,\"inside.txt\"", "fread c,\"../inside.txt\""});
    EXPECT_EQ(in.vars.get_number("w1"), 0);
    EXPECT_TRUE(dir.exists("inside.txt"));
    EXPECT_EQ(in.vars.get_number("w2"), -1);
    EXPECT_FALSE(dir.exists("outside.txt"));
    EXPECT_STREQ(in.vars.get_text("b[\"1\"]"), "\"x");
    EXPECT_EQ(in.vars.get_number("fread"), -1);
}

// fread under limits lowered to 100 000 bytes and 1 000 lines: an endless
// source and a file beyond either limit give -1 and leave every element as
// it was; a file at the limits is read.
TEST_F(FilesSandbox, FreadBeyondTheLimitsKeepsNothing) {
    in.file_limits.bytes = 100000;
    in.file_limits.lines = 1000;
    auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(dir.path + "/" + name, std::ios::binary) << bytes;
        return "fread a,\"" + dir.path + "/" + name + "\"";
    };
    struct Case {
        std::string statement;
        double result;
    };
    std::string lines_1000;
    for (int i = 0; i < 1000; i++) lines_1000 += "line\n";
    const Case cases[] = {
        {"fread a,\"/dev/zero\"", -1},
        {"fread a,\"/dev/urandom\"", -1},
        {write("lines_1000.txt", lines_1000), 1000},
        {write("lines_1001.txt", lines_1000 + "z"), -1},
        {write("bytes_100000.txt", std::string(99999, 'x') + "\n"), 13},
        {write("bytes_100001.txt", std::string(100000, 'x') + "\n"), -1},
    };
    for (const Case& c : cases) {
        run_lines(in, {"a[\"1\"]=\"kept\"", "a[\"14\"]=\"kept too\"", c.statement.c_str()});
        EXPECT_EQ(in.vars.get_number("fread"), c.result) << c.statement;
        if (c.result < 0) {
            EXPECT_STREQ(in.vars.get_text("a[\"1\"]"), "\"kept") << c.statement;
            EXPECT_STREQ(in.vars.get_text("a[\"14\"]"), "\"kept too") << c.statement;
            EXPECT_EQ(in.vars.find("a[\"2\"]"), nullptr) << c.statement;
        } else {
            EXPECT_STRNE(in.vars.get_text("a[\"1\"]"), "\"kept") << c.statement;
        }
    }
}

// The pieces a TextReader cuts the bytes into.
std::vector<std::string> pieces_of(std::string bytes, size_t max, bool whole_characters) {
    std::vector<std::string> got;
    std::FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
    if (f == nullptr) return got;
    std::string buf(max + 1, '\0');
    rill::TextReader reader(f);
    while (reader.read_piece(buf.data(), max, whole_characters) > 0) got.emplace_back(buf.c_str());
    std::fclose(f);
    return got;
}

}  // namespace

// How a TextReader cuts a file into pieces: each line end (LF, CR LF, a
// lone CR) ends a piece and reads as one line feed, and a line end directly
// after a full piece is taken with it, wherever the CR LF pair falls.
TEST(TextPiece, LineEndsAndFullPieces) {
    struct Case {
        std::string bytes;
        size_t max;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"a\nb\r\nc\rd", 8, {"a\n", "b\n", "c\n", "d"}},
        {"\r\r\n\n", 8, {"\n", "\n", "\n"}},
        {"abcd\nef", 4, {"abcd", "ef"}},       // the line end after a full piece
        {"abcd\r\nef", 4, {"abcd", "ef"}},
        {"abcd\ref", 4, {"abcd", "ef"}},
        {"abcd\n\nef", 4, {"abcd", "\n", "ef"}},  // only one line end goes with it
        {"abcdef\n", 4, {"abcd", "ef\n"}},
        {"abc\r\nd", 4, {"abc\n", "d"}},        // CR LF across the piece's end
    };
    for (const Case& c : cases) EXPECT_EQ(pieces_of(c.bytes, c.max, false), c.pieces) << c.bytes;
}

// With whole characters, a two-byte Shift-JIS character that the end of a
// full piece would split begins the next piece; a lead byte directly before
// a line end or the end of the file is the piece's last byte. Characters
// are counted from the piece's start, so a trail byte in the lead range is
// never taken for a lead.
TEST(TextPiece, WholeCharacters) {
    struct Case {
        std::string bytes;
        size_t max;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"ab\x93\xfa" "cd", 3, {"ab", "\x93\xfa" "c", "d"}},
        {"ab\x93\xfa\n", 4, {"ab\x93\xfa"}},                 // it fits
        {"ab\x93\nc", 3, {"ab\x93", "c"}},                     // a lead before the line end
        {"ab\x93\r\nc", 3, {"ab\x93", "c"}},
        {"ab\x93", 3, {"ab\x93"}},                              // and before the file's end
        {"a\x93\x93\x93\x93", 3, {"a\x93\x93", "\x93\x93"}},  // 0x93 0x93 is one character
        {"\x93\xfa", 1, {"\x93", "\xfa"}},                     // a piece too small for one
    };
    for (const Case& c : cases) EXPECT_EQ(pieces_of(c.bytes, c.max, true), c.pieces) << c.bytes;
}

// The file a replacement replaces is the one the kernel opened for the
// name: a link changed to lead elsewhere after the open leaves the new
// target alone, and an entry that came to name another file is left to it
// (the write fails, nothing is replaced, no new file is left).
namespace {

std::string contents(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

size_t entries(const std::string& dir) {
    size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(dir)) n += e.path().filename().string()[0] == '.';
    return n;
}

}  // namespace

TEST(FileReplacement, ReplacesTheFileTheKernelOpened) {
    TempDir dir;
    std::filesystem::create_directory(dir.path + "/real");
    std::ofstream(dir.path + "/real/a.txt") << "old a";
    std::ofstream(dir.path + "/real/b.txt") << "old b";
    std::string link = dir.path + "/link.txt";
    std::filesystem::create_symlink("real/a.txt", link);

    rill::FileReplacement file;
    ASSERT_TRUE(file.open(link.c_str()));
    std::filesystem::remove(link);
    std::filesystem::create_symlink("real/b.txt", link);
    ASSERT_TRUE(file.write("new", 3));
    EXPECT_TRUE(file.finish());
    EXPECT_EQ(contents(dir.path + "/real/a.txt"), "new");
    EXPECT_EQ(contents(dir.path + "/real/b.txt"), "old b");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(entries(dir.path + "/real"), 0u);
}

TEST(FileReplacement, LeavesAnEntryThatNamesAnotherFileNow) {
    TempDir dir;
    std::string target = dir.path + "/t.txt", other = dir.path + "/other.txt";
    std::ofstream(target) << "old";
    std::ofstream(other) << "someone else's";

    rill::FileReplacement file;
    ASSERT_TRUE(file.open(target.c_str()));
    std::filesystem::rename(other, target);
    ASSERT_TRUE(file.write("new", 3));
    EXPECT_FALSE(file.finish());
    EXPECT_EQ(contents(target), "someone else's");
    EXPECT_EQ(entries(dir.path), 0u);

    // A new name that another file took meanwhile is left to it as well.
    std::string fresh = dir.path + "/fresh.txt";
    ASSERT_TRUE(file.open(fresh.c_str()));
    std::ofstream(fresh) << "first";
    ASSERT_TRUE(file.write("new", 3));
    EXPECT_FALSE(file.finish());
    EXPECT_EQ(contents(fresh), "first");
    EXPECT_EQ(entries(dir.path), 0u);
}

// Letter case is compared in ASCII letters only: in Shift-JIS names the
// trail byte of a two-byte character (0x41 in 0x83 0x41, ア) is no letter.
TEST(FileNames, CaseComparedOutsideTwoByteCharacters) {
    EXPECT_TRUE(rill::same_but_case("Data.TXT", "data.txt", true));
    EXPECT_FALSE(rill::same_but_case("data.txt", "data.tx", true));
    EXPECT_TRUE(rill::same_but_case("\x83\x41" "B", "\x83\x41" "b", true));
    EXPECT_FALSE(rill::same_but_case("\x83\x41", "\x83\x61", true));
    EXPECT_TRUE(rill::same_but_case("\x83\x41", "\x83\x61", false));  // not Shift-JIS: bytes
}
