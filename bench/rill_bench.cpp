// Microbenchmarks of the interpreter's hot mechanisms: the run loop on small
// in-memory programs (one assignment, a bare for/next pass, an indexed read
// and write, a call and return, a block if, print into captured output), the
// evaluation entry points on their own (a cached assignment, a single-operand
// store, an indexed read, a condition into the register, tokenizing and
// postfix conversion), reduced forms of the yardstick workloads, and the cost
// of making an interpreter.
//
// A program is built once per benchmark and run once before timing, which
// fills the dispatch caches and the postfix cache and checks its output; the
// timed runs are then the warm passes a long-running script makes. Each
// benchmark reports "per_pass": the time of one loop pass (or one call of an
// entry point).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#include "state/interpreter.hpp"
#include "core/run_loop.hpp"
#include "expr/expression.hpp"

namespace {

using rill::Interpreter;

// An interpreter holding the given statement lines (already in cleaned
// form: no leading blanks, no comments), with its labels registered and
// its output captured in memory.
std::unique_ptr<Interpreter> make_program(std::initializer_list<const char*> lines) {
    auto in = std::make_unique<Interpreter>();
    rill::reset_program(*in);
    int source = 1;
    for (const char* line : lines) in->lines.append_line(line, source++);
    in->lines.append_end_marker();
    rill::register_labels(*in);
    in->out.capture(true);
    return in;
}

// One run of the whole program from its first line; the captured output is
// dropped afterwards so that it does not grow across runs.
void run_once(Interpreter& in) {
    rill::run(in, 1);
    in.out.clear_captured();
}

// The warm-up run: fills the caches and checks what the program printed.
// Returns false (and marks the benchmark skipped) when the output differs.
bool warm_up(benchmark::State& state, Interpreter& in, const char* expected) {
    rill::run(in, 1);
    std::string got(in.out.captured(), in.out.captured_size());
    in.out.clear_captured();
    if (got != expected) {
        std::string message = "unexpected output: " + got.substr(0, 200);
        state.SkipWithError(message.c_str());
        return false;
    }
    return true;
}

// Time per pass, shown as seconds per pass (e.g. 25ns).
void report_per_pass(benchmark::State& state, double passes_per_iteration) {
    state.counters["per_pass"] = benchmark::Counter(
        passes_per_iteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(static_cast<int64_t>(passes_per_iteration * static_cast<double>(state.iterations())));
}

// Runs a warmed program repeatedly; passes is the number of loop passes in
// one run.
void run_program(benchmark::State& state, std::initializer_list<const char*> lines, const char* expected,
                 double passes) {
    auto in = make_program(lines);
    if (!warm_up(state, *in, expected)) return;
    for (auto _ : state) run_once(*in);
    report_per_pass(state, passes);
}

constexpr int PASSES = 10000;

// --- the run loop on one mechanism each

// The loop workload's body: a cached two-operand assignment.
void BM_Loop_Assign(benchmark::State& state) {
    run_program(state, {"s=0", "for i=1 to 10000", "s=s+i", "next i", "print s"}, "50005000\n", PASSES);
}
BENCHMARK(BM_Loop_Assign);

// A for/next pass with an empty body: the counted loop alone.
void BM_Loop_ForNext(benchmark::State& state) {
    run_program(state, {"for i=1 to 10000", "next i", "print i"}, "10001\n", PASSES);
}
BENCHMARK(BM_Loop_ForNext);

// A single-operand assignment (stored through assign_simple after the
// first pass).
void BM_Loop_AssignSimple(benchmark::State& state) {
    run_program(state, {"for i=1 to 10000", "x=i", "next i", "print x"}, "10000\n", PASSES);
}
BENCHMARK(BM_Loop_AssignSimple);

// An indexed write, as the sieve fills its flags.
void BM_Loop_IndexedWrite(benchmark::State& state) {
    run_program(state, {"for i=1 to 10000", "f[i]=1", "next i", "print f[10000]"}, "1\n", PASSES);
}
BENCHMARK(BM_Loop_IndexedWrite);

// An indexed read into a variable (single operand, index rewritten on
// every pass).
void BM_Loop_IndexedRead(benchmark::State& state) {
    auto in = make_program({"for i=1 to 10000", "x=f[i]", "next i", "print x"});
    char name[32];
    for (int i = 1; i <= PASSES; i++) {
        std::snprintf(name, sizeof name, "f[\"%d\"]", i);
        in->vars.set_number(name, i);
    }
    if (!warm_up(state, *in, "10000\n")) return;
    for (auto _ : state) run_once(*in);
    report_per_pass(state, PASSES);
}
BENCHMARK(BM_Loop_IndexedRead);

// An indexed read inside a condition, as the sieve counts its primes.
void BM_Loop_IndexedCondition(benchmark::State& state) {
    auto in = make_program({"c=0", "for i=1 to 10000", "if f[i]==1 then c=c+1", "next i", "print c"});
    char name[32];
    for (int i = 1; i <= PASSES; i++) {
        std::snprintf(name, sizeof name, "f[\"%d\"]", i);
        in->vars.set_number(name, i % 2);
    }
    if (!warm_up(state, *in, "5000\n")) return;
    for (auto _ : state) run_once(*in);
    report_per_pass(state, PASSES);
}
BENCHMARK(BM_Loop_IndexedCondition);

// A call of a one-parameter subroutine and its return: per pass the call
// line, one body line, the end of the subroutine and next.
void BM_Loop_CallReturn(benchmark::State& state) {
    run_program(state, {"@f n", "this=n+1", "_@", "for i=1 to 10000", "f i", "next i", "print f"}, "10001\n",
                PASSES);
}
BENCHMARK(BM_Loop_CallReturn);

// A block if/else on a computed condition, as in the branchy workload.
void BM_Loop_BlockIf(benchmark::State& state) {
    run_program(state,
                {"t=0", "for i=1 to 10000", "if i%2==0 then", "t=t+1", "else", "t=t+2", "endif", "next i",
                 "print t"},
                "15000\n", PASSES);
}
BENCHMARK(BM_Loop_BlockIf);

// A label and a backward goto, the branchy workload's inner loop.
void BM_Loop_Goto(benchmark::State& state) {
    run_program(state, {"n=0", "top:", "n=n+1", "if n<10000 then goto top:", "print n"}, "10000\n", PASSES);
}
BENCHMARK(BM_Loop_Goto);

// print of a number into captured output (one line per pass).
void BM_Loop_Print(benchmark::State& state) {
    run_program(state, {"for i=1 to 3", "print i", "next i"}, "1\n2\n3\n", 3);
}
BENCHMARK(BM_Loop_Print);

// print of a number, 10000 times per run.
void BM_Loop_PrintMany(benchmark::State& state) {
    auto in = make_program({"for i=1 to 10000", "print i*3", "next i"});
    rill::run(*in, 1);
    bool ok = in->out.captured_size() > 0 && std::strncmp(in->out.captured(), "3\n6\n9\n", 6) == 0;
    in->out.clear_captured();
    if (!ok) {
        state.SkipWithError("unexpected output");
        return;
    }
    for (auto _ : state) run_once(*in);
    report_per_pass(state, PASSES);
}
BENCHMARK(BM_Loop_PrintMany);

// --- the entry points on their own

// The text is edited in place (the first '=' becomes a terminator), so it is
// copied into a work buffer before each call, as the run loop copies the
// line.
struct EntryFixture {
    std::unique_ptr<Interpreter> in = make_program({});
    char text[64] = {};
    void load(const char* source) { std::snprintf(text, sizeof text, "%s", source); }
};

// evaluate_assignment of "s=s+i" with its postfix form in the cache.
void BM_Entry_EvaluateCached(benchmark::State& state) {
    EntryFixture f;
    f.in->vars.set_number("s", 0);
    f.in->vars.set_number("i", 3);
    f.load("s=s+i");
    rill::evaluate_assignment(*f.in, f.text, false);  // fills the cache
    for (auto _ : state) {
        f.load("s=s+i");
        benchmark::DoNotOptimize(rill::evaluate_assignment(*f.in, f.text, false));
    }
    if (f.in->vars.get_number("s") <= 0) state.SkipWithError("s was not updated");
    report_per_pass(state, 1);
}
BENCHMARK(BM_Entry_EvaluateCached);

// evaluate_assignment of a longer expression (seven postfix tokens) from the
// cache.
void BM_Entry_EvaluateCachedLong(benchmark::State& state) {
    EntryFixture f;
    f.in->vars.set_number("n", 7);
    f.load("n=3*n+1-n/2");
    rill::evaluate_assignment(*f.in, f.text, false);
    for (auto _ : state) {
        f.in->vars.set_number("n", 7);
        f.load("n=3*n+1-n/2");
        benchmark::DoNotOptimize(rill::evaluate_assignment(*f.in, f.text, false));
    }
    if (f.in->vars.get_number("n") != 18.5) state.SkipWithError("wrong result");
    report_per_pass(state, 1);
}
BENCHMARK(BM_Entry_EvaluateCachedLong);

// A condition into the register, as every if evaluates it.
void BM_Entry_Condition(benchmark::State& state) {
    EntryFixture f;
    f.in->vars.set_number("n", 6);
    f.load("if=n%2==0");
    rill::evaluate_assignment(*f.in, f.text, true);
    for (auto _ : state) {
        f.load("if=n%2==0");
        benchmark::DoNotOptimize(rill::evaluate_assignment(*f.in, f.text, true));
    }
    if (f.in->vars.result_register.number != 1) state.SkipWithError("wrong result");
    report_per_pass(state, 1);
}
BENCHMARK(BM_Entry_Condition);

// assign_simple of one variable operand.
void BM_Entry_AssignSimple(benchmark::State& state) {
    EntryFixture f;
    f.in->vars.set_number("i", 3);
    for (auto _ : state) rill::assign_simple(*f.in, "x=i", false);
    if (f.in->vars.get_number("x") != 3) state.SkipWithError("wrong result");
    report_per_pass(state, 1);
}
BENCHMARK(BM_Entry_AssignSimple);

// assign_simple of an indexed read: the index i is evaluated and the
// element name built on every call.
void BM_Entry_IndexedRead(benchmark::State& state) {
    EntryFixture f;
    char name[32];
    for (int i = 1; i <= 1000; i++) {
        std::snprintf(name, sizeof name, "a[\"%d\"]", i);
        f.in->vars.set_number(name, i * 2);
    }
    int i = 0;
    for (auto _ : state) {
        f.in->vars.set_number("i", 1 + (i++ % 1000));
        rill::assign_simple(*f.in, "x=a[i]", false);
    }
    if (f.in->vars.get_number("x") <= 0) state.SkipWithError("wrong result");
    report_per_pass(state, 1);
}
BENCHMARK(BM_Entry_IndexedRead);

// rewrite_indexes alone on "a[i+1]".
void BM_Entry_RewriteIndexes(benchmark::State& state) {
    EntryFixture f;
    f.in->vars.set_number("i", 41);
    char out[64];
    for (auto _ : state) {
        benchmark::DoNotOptimize(rill::rewrite_indexes(*f.in, out, "a[i+1]"));
        benchmark::ClobberMemory();
    }
    if (std::strcmp(out, "a[\"42\"]") != 0) state.SkipWithError("wrong rewriting");
    report_per_pass(state, 1);
}
BENCHMARK(BM_Entry_RewriteIndexes);

// The first-pass cost of an expression: tokenizing and postfix conversion
// (what the cache saves on later passes).
void BM_Entry_TokenizeToPostfix(benchmark::State& state) {
    EntryFixture f;
    Interpreter& in = *f.in;
    for (auto _ : state) {
        in.pool_position = 0;
        in.pool_exhausted = false;
        in.infix.count = 0;
        in.postfix_main.count = 0;
        rill::tokenize_expression(in, "3*n+1-(n/2)*a[i]", in.infix);
        rill::to_postfix(in, in.infix, in.postfix_main);
        benchmark::DoNotOptimize(in.postfix_main.count);
    }
    if (in.postfix_main.count != 11) state.SkipWithError("wrong token count");
    report_per_pass(state, 1);
}
BENCHMARK(BM_Entry_TokenizeToPostfix);

// --- reduced yardstick workloads (same programs, smaller sizes)

void BM_Workload_Loop(benchmark::State& state) {
    run_program(state, {"s=0", "for i=1 to 10000", "s=s+i", "next i", "print s"}, "50005000\n", PASSES);
}
BENCHMARK(BM_Workload_Loop);

// fib(15): 1973 calls per run.
void BM_Workload_Fib(benchmark::State& state) {
    run_program(state,
                {"@fib n,a", "if n<2 then", "this=n", "else", "fib n-1", "a=fib", "fib n-2", "this=a+fib", "endif",
                 "_@", "fib 15", "print fib"},
                "610\n", 1973);
}
BENCHMARK(BM_Workload_Fib);

// Sieve over 3000 flags, once: per_pass is per run.
void BM_Workload_Sieve(benchmark::State& state) {
    run_program(state,
                {"n=3000", "for i=2 to n", "f[i]=1", "next i", "c=0", "for i=2 to n", "if f[i]==1 then", "c=c+1",
                 "if i*i<=n then", "for j=i*i to n step i", "f[j]=0", "next j", "endif", "endif", "next i",
                 "print c"},
                "430\n", 1);
}
BENCHMARK(BM_Workload_Sieve);

// Build a 400-character string and walk it: per_pass is per run.
void BM_Workload_Strings(benchmark::State& state) {
    run_program(state,
                {"abc=\"abcdefghijklmnopqrstuvwxyz\"", "s=\"\"", "for i=1 to 400", "mid abc,i%26,1", "s=s+mid",
                 "next i", "len s", "n=len", "c=0", "for j=0 to n-1", "mid s,j,1", "if mid==\"e\" then c=c+1",
                 "next j", "print c+n"},
                "416\n", 1);
}
BENCHMARK(BM_Workload_Strings);

// Collatz steps for 1..300: 14167 steps per run (per_pass is per step).
void BM_Workload_Branchy(benchmark::State& state) {
    run_program(state,
                {"t=0", "for i=1 to 300", "n=i", "collatz:", "if n==1 then goto done:", "if n%2==0 then", "n=n/2",
                 "else", "n=3*n+1", "endif", "t=t+1", "goto collatz:", "done:", "next i", "print t"},
                "14167\n", 14167);
}
BENCHMARK(BM_Workload_Branchy);

// --- start-up

// Making an interpreter, resetting it and running a one-line program: the
// in-process part of the start-up of an empty script.
void BM_Startup_Interpreter(benchmark::State& state) {
    for (auto _ : state) {
        auto in = std::make_unique<Interpreter>();
        rill::reset_program(*in);
        in->lines.append_line("print 0", 1);
        in->lines.append_end_marker();
        rill::register_labels(*in);
        in->out.capture(true);
        rill::run(*in, 1);
        benchmark::DoNotOptimize(in->out.captured_size());
    }
    report_per_pass(state, 1);
}
BENCHMARK(BM_Startup_Interpreter);

}  // namespace

BENCHMARK_MAIN();
