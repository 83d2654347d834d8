// fread and fwrite under the sandbox hooks of the fuzzing harness, which a
// script cannot set: with files switched off every open fails (-1) and
// nothing is created; with a file root, plain names are opened inside it and
// names with a directory part fail.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "core/interpreter.hpp"
#include "core/run_loop.hpp"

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

}  // namespace
