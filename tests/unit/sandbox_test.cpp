// The sandbox hooks that the fuzzing harness relies on, for what a golden
// script cannot show: the line budget ends a script's own endless loop,
// the loader opens plain names inside the file root only (so import and
// load reach nothing else), and the file functions and shell are off.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "state/interpreter.hpp"
#include "core/loader.hpp"
#include "core/run_loop.hpp"

using namespace rill;

namespace {

struct SandboxTest : ::testing::Test {
    std::filesystem::path root;
    std::unique_ptr<Interpreter> in = std::make_unique<Interpreter>();

    SandboxTest() {
        root = std::filesystem::temp_directory_path() /
               ("rill-sandbox-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(root);
        in->out.capture(true);
        in->console.use_memory_input("", 0);
        in->sandbox.line_budget = 1000;
        in->sandbox.disable_shell = true;
        in->sandbox.disable_sleep = true;
        in->sandbox.disable_files = true;
        in->sandbox.file_root = root.string();
    }
    ~SandboxTest() override { std::filesystem::remove_all(root); }

    void write(const std::string& name, const std::string& text) {
        std::ofstream(root / name, std::ios::binary) << text;
    }
    std::string run_script(const char* name) {
        int r = load_program(*in, name);
        if (r == 0) {
            register_labels(*in);
            run(*in, 1);
        }
        return std::string(in->out.captured(), in->out.captured_size());
    }
};

}  // namespace

TEST_F(SandboxTest, BudgetEndsAnEndlessLoop) {
    write("loop.rill", "top:\nn=n+1\ngoto top:\n");
    EXPECT_EQ(run_script("loop.rill"), "");
    // 1000 lines ran: top: once, then n=n+1 and goto in turn.
    EXPECT_EQ(in->vars.get_number("n"), 500);
}

TEST_F(SandboxTest, LoaderOpensPlainNamesInsideTheRootOnly) {
    write("main.rill", "import part.rill\nprint \"main\"\n");
    write("part.rill", "print \"part\"\n");
    EXPECT_EQ(run_script("main.rill"), "part\nmain\n");

    for (const char* name : {"/etc/hostname", "../main.rill", "sub/part.rill"}) {
        in->out.clear_captured();
        std::string expected = std::string("file open error : ") + name + "\n";
        EXPECT_EQ(load_program(*in, name), -1) << name;
        EXPECT_EQ(std::string(in->out.captured()), expected);
    }
    // An import that leaves the root fails the whole load.
    write("escape.rill", "import /etc/hostname\nprint 1\n");
    in->out.clear_captured();
    EXPECT_EQ(load_program(*in, "escape.rill"), -1);
}

TEST_F(SandboxTest, LoadStatementStaysInsideTheRoot) {
    write("a.rill", "print \"a\"\nload \"/etc/hostname\"\nprint \"not reached\"\n");
    EXPECT_EQ(run_script("a.rill"), "a\nfile open error : /etc/hostname\n");
}

TEST_F(SandboxTest, FilesAndShellAreOff) {
    write("f.rill",
          "x[1]=1\nfwrite x,\"out.txt\",1\nprint fwrite\nfread y,\"f.rill\"\nprint fread\n"
          "system.err.output=0\nshell \"true\"\nprint system.err.msg\nprint system.shell.status\n");
    EXPECT_EQ(run_script("f.rill"), "-1\n-1\nERR\n-1\n");
    EXPECT_FALSE(std::filesystem::exists(root / "out.txt"));
}
