// The process entry, for what a golden script cannot show: a script path
// that does not exist, the usage and version words, and the calculator that
// runs when no argument is given.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "state/interpreter.hpp"
#include "core/entry.hpp"
#include "core/loader.hpp"
#include "core/options.hpp"
#include "tools/tool_entries.hpp"

using namespace rill;

namespace {

struct EntryTest : ::testing::Test {
    std::unique_ptr<Interpreter> in = std::make_unique<Interpreter>();
    EntryTest() {
        register_tools();
        in->out.capture(true);
    }

    // Runs the entry with these words (the program path first).
    int run(std::vector<std::string> words) {
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        return run_main(*in, static_cast<int>(words.size()), argv.data());
    }
    std::string output() { return std::string(in->out.captured(), in->out.captured_size()); }
};

// parse_options of these words (the program path first).
Options options_of(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return parse_options(static_cast<int>(words.size()), argv.data());
}

}  // namespace

TEST_F(EntryTest, MissingScriptPathFails) {
    EXPECT_EQ(run({"rill", "no_such_script.rill", "extra"}), 1);
    EXPECT_EQ(output(), "file open error : no_such_script.rill\nerror\n");
    // Nothing ran and no argument was stored.
    EXPECT_EQ(in->vars.find("args[\"1\"]"), nullptr);
}

TEST_F(EntryTest, UsageAndVersionAsTheOnlyArgument) {
    for (const char* word : {"--help", "-h"}) {
        in->out.clear_captured();
        EXPECT_EQ(run({"rill", word}), 0) << word;
        EXPECT_EQ(output().rfind("usage: rill", 0), 0u) << output();
    }
    in->out.clear_captured();
    EXPECT_EQ(run({"rill", "--version"}), 0);
    EXPECT_NE(output().find("00_00_07_11"), std::string::npos) << output();
    EXPECT_EQ(output().back(), '\n');
    // --help acts among other words too; -h only as the only word.
    in->out.clear_captured();
    EXPECT_EQ(run({"rill", "--help", "x"}), 0);
    EXPECT_EQ(output().rfind("usage: rill", 0), 0u) << output();
    in->out.clear_captured();
    EXPECT_EQ(run({"rill", "-h", "x"}), 1);
    EXPECT_EQ(output(), "file open error : -h\nerror\n");
}

TEST_F(EntryTest, OptionsComeFromOneTable) {
    // Every row of the table is in --help, and every row is found by its
    // name, alone or with a value.
    const std::string usage = usage_text();
    for (size_t k = 0; k < OPTION_COUNT; k++) {
        const OptionRow& row = OPTION_TABLE[k];
        EXPECT_NE(usage.find(std::string("  ") + row.name), std::string::npos) << row.name;
        EXPECT_EQ(find_option(row.name), &row);
        EXPECT_EQ(find_option((std::string(row.name) + "=x").c_str()), &row);
    }
    EXPECT_EQ(find_option("--checks"), nullptr);
    EXPECT_EQ(find_option("--"), nullptr);
}

TEST_F(EntryTest, UnknownOptionsAndScriptsThatLookLikeOptions) {
    char pattern[] = "/tmp/rill-options-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string dashed = dir + "/--odd.rill";
    std::ofstream(dashed) << "print args[\"3\"]\n";
    struct Case {
        std::vector<std::string> words;
        int status;
        const char* out;  // what standard output must hold
    };
    const Case cases[] = {
        // A word with two dashes that is no option and no file: status 2, nothing run.
        {{"rill", "--bogus", "x.rill"}, 2, ""},
        {{"rill", "--trace", "--bogus"}, 2, ""},
        // A flag given a value, an option with a value given none.
        {{"rill", "--check=1", "x.rill"}, 2, ""},
        {{"rill", "--errors", "x.rill"}, 2, ""},
        {{"rill", "--max-call-depth", "x.rill"}, 2, ""},
        // A word that names an existing file is the script, as ever.
        {{"rill", dashed, "--bogus"}, 0, "--bogus\n"},
        // After --, every word is the script and its arguments.
        {{"rill", "--", "--no-such.rill"}, 1, "file open error : --no-such.rill\nerror\n"},
        // Single-dash words are unchanged: a script path.
        {{"rill", "-x"}, 1, "file open error : -x\nerror\n"},
    };
    for (const Case& c : cases) {
        in->out.clear_captured();
        EXPECT_EQ(run(c.words), c.status) << c.words[1];
        EXPECT_EQ(output(), c.out) << c.words[1];
    }
    EXPECT_EQ(options_of({"rill", "--bogus", "x.rill"}).error, "unknown option --bogus");
    std::filesystem::remove_all(dir);
}

TEST_F(EntryTest, CalculatorWithoutArguments) {
    const char session[] = "1+2\n=ans*2\n\n  7 - 10  \nx=4\nprint x*x\nfoo\nend\nprint 9\n";
    in->console.use_memory_input(session, sizeof session - 1);
    EXPECT_EQ(run({"rill"}), 0);
    EXPECT_EQ(output(), ">3\n>6\n>>-3\n>>16\n>ERROR\n>");
    EXPECT_EQ(in->vars.get_number("ans"), -3.0);
    // The built-in script stores no argument.
    EXPECT_EQ(in->vars.find("args[\"1\"]"), nullptr);
    EXPECT_EQ(in->lines.size(), 24);  // position 0, 22 lines, the end marker
}

TEST_F(EntryTest, ImportNestingOf64FilesAndNoDeeper) {
    char pattern[] = "/tmp/rill-imports-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    auto file = [&](int i) { return dir + "/f" + std::to_string(i) + ".rill"; };
    // f0 imports f1, which imports f2, ... up to f64.
    for (int i = 0; i <= 64; i++) {
        std::ofstream f(file(i));
        f << "print " << i << "\n";
        if (i < 64) f << "import " << file(i + 1) << "\n";
    }
    // 64 files in one chain load: f1 ... f64 nested 63 deep below f1.
    EXPECT_EQ(load_program(*in, file(1).c_str()), 0);
    EXPECT_EQ(output(), "");
    EXPECT_EQ(in->lines.size(), 64 + 2);
    // The 65th file is refused, and the whole load fails.
    EXPECT_EQ(load_program(*in, file(0).c_str()), -1);
    EXPECT_EQ(output(), "import too deep : " + file(64) + "\n");
    std::filesystem::remove_all(dir);
}

TEST_F(EntryTest, DiagnosticOptionsRefuseWhatTheyCannotDo) {
    // A value --errors does not know, and --check with nothing to check, are
    // command-line mistakes (status 2, nothing run or printed).
    EXPECT_EQ(run({"rill", "--errors=stdout", "x.rill"}), 2);
    EXPECT_EQ(run({"rill", "--check"}), 2);
    EXPECT_EQ(output(), "");
}

TEST_F(EntryTest, EveryLineKeepsItsFileAndFirstPhysicalLine) {
    char pattern[] = "/tmp/rill-places-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    std::ofstream(dir + "/lib.rill") << "a=1\n' a comment\nb=2\n";
    std::ofstream(dir + "/main.rill") << "x=1\nimport " << dir << "/lib.rill\n\ny=1+\\\n2+\\\n3\nz=1\n";
    ASSERT_EQ(load_program(*in, (dir + "/main.rill").c_str()), 0);
    struct Expected {
        const char* file;
        int line;         // the first physical line
        int source_line;  // the last, as error mode 1 reports it
    };
    const Expected expected[] = {{"main.rill", 1, 1}, {"lib.rill", 1, 1}, {"lib.rill", 3, 3},
                                 {"main.rill", 4, 6}, {"main.rill", 7, 7}};
    ASSERT_EQ(in->lines.size(), 7);
    for (int k = 1; k <= 5; k++) {
        const Expected& e = expected[k - 1];
        SourcePlace p = in->lines.place(k);
        EXPECT_EQ(std::string(in->lines.file_name(p.file)), dir + "/" + e.file) << k;
        EXPECT_EQ(p.line, e.line) << k;
        EXPECT_EQ(in->lines.at(k).source_line, e.source_line) << k;
    }
    // Position 0 and the end marker come from no file.
    EXPECT_STREQ(in->lines.file_name(in->lines.place(6).file), BUILT_IN_FILE);
    std::filesystem::remove_all(dir);
}

TEST_F(EntryTest, MaxCallDepthOption) {
    Options o = options_of({"rill", "--max-call-depth=7", "s.rill"});
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.max_call_depth, 7);
    EXPECT_EQ(o.script, 2);
    EXPECT_EQ(options_of({"rill", "s.rill"}).max_call_depth, 1000000);
    EXPECT_EQ(options_of({"rill", "--max-call-depth=2147483647"}).max_call_depth, 2147483647);
    // Only a whole number from 1 to 2^31 - 1; a malformed option runs
    // nothing (status 2).
    for (const char* w : {"--max-call-depth=0", "--max-call-depth=-1", "--max-call-depth=",
                          "--max-call-depth", "--max-call-depth=1e3", "--max-call-depth=2147483648"}) {
        EXPECT_NE(options_of({"rill", w, "s.rill"}).error, "") << w;
        in->out.clear_captured();
        EXPECT_EQ(run({"rill", w, "no_such_script.rill"}), 2) << w;
        EXPECT_EQ(output(), "") << w;
    }
}

TEST_F(EntryTest, MaxCallMemoryOption) {
    EXPECT_EQ(options_of({"rill", "s.rill"}).max_call_memory, 256ull << 20);
    // Bytes, or KiB, MiB and GiB with a letter of either case.
    const std::pair<const char*, uint64_t> good[] = {
        {"--max-call-memory=1", 1},          {"--max-call-memory=10K", 10240},
        {"--max-call-memory=3m", 3ull << 20}, {"--max-call-memory=1G", 1ull << 30},
        {"--max-call-memory=4611686018427387904", 1ull << 62},
        {"--max-call-memory=4294967296G", 1ull << 62},
    };
    for (const auto& [w, bytes] : good) {
        Options o = options_of({"rill", w, "s.rill"});
        EXPECT_EQ(o.error, "") << w;
        EXPECT_EQ(o.max_call_memory, bytes) << w;
        EXPECT_EQ(o.script, 2) << w;
    }
    // Anything else runs nothing (status 2).
    for (const char* w : {"--max-call-memory=0", "--max-call-memory=0K", "--max-call-memory=",
                          "--max-call-memory", "--max-call-memory=-1", "--max-call-memory=1.5M",
                          "--max-call-memory=1KB", "--max-call-memory=K", "--max-call-memory=1T",
                          "--max-call-memory=4611686018427387905", "--max-call-memory=4294967297G",
                          "--max-call-memory=99999999999999999999",
                          // past 2^64: these wrapped round to 1 and to about 2^60 bytes
                          "--max-call-memory=18446744073709551617", "--max-call-memory=20000000000000000000"}) {
        EXPECT_NE(options_of({"rill", w, "s.rill"}).error, "") << w;
        in->out.clear_captured();
        EXPECT_EQ(run({"rill", w, "no_such_script.rill"}), 2) << w;
        EXPECT_EQ(output(), "") << w;
    }
}

TEST_F(EntryTest, SeedOption) {
    Options o = options_of({"rill", "--seed=0", "s.rill"});
    EXPECT_EQ(o.error, "");
    EXPECT_TRUE(o.seed_given);
    EXPECT_EQ(o.seed, 0u);
    EXPECT_EQ(options_of({"rill", "--seed=4294967295"}).seed, 4294967295u);
    EXPECT_FALSE(options_of({"rill", "s.rill"}).seed_given);
    // Only a whole number from 0 to 2^32 - 1; a malformed option runs
    // nothing (status 2).
    for (const char* w : {"--seed=-1", "--seed=", "--seed", "--seed=1e3", "--seed=4294967296", "--seed=+5",
                          "--seed=99999999999999999999"}) {
        EXPECT_NE(options_of({"rill", w, "s.rill"}).error, "") << w;
        in->out.clear_captured();
        EXPECT_EQ(run({"rill", w, "no_such_script.rill"}), 2) << w;
        EXPECT_EQ(output(), "") << w;
    }
}
