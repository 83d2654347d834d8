// Line records: what a line half derived on its first accepted pass, run
// from then on; reference mode keeps nothing derived (no plan is made) and
// prints the same.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "state/interpreter.hpp"
#include "core/run_loop.hpp"

using namespace rill;

namespace {

// Runs the lines as a program in a fresh interpreter; gives what it printed.
std::string run_lines(Interpreter& in, const std::vector<const char*>& lines, bool reference) {
    in.out.capture(true);
    in.console.use_memory_input("", 0);
    in.reference = reference;
    reset_program(in);
    int n = 1;
    for (const char* line : lines) in.lines.append_line(line, n++);
    in.lines.append_end_marker();
    register_labels(in);
    run(in, 1);
    return std::string(in.out.captured(), in.out.captured_size());
}

// The record of the whole line at position k (kept in the entry after it).
const LineRecord* record_at(Interpreter& in, int32_t k) {
    return in.lines.at(k + 1).records[0].get();
}

const std::vector<const char*> LOOP = {"x=0", "for i=1 to 3", "x=x+i*2", "next i",
                                       "if x>5 then print x else print 0"};

}  // namespace

TEST(Records, LinesRunFromWhatTheirFirstPassBuilt) {
    auto in = std::make_unique<Interpreter>();
    EXPECT_EQ(run_lines(*in, LOOP, false), "12\n");
    const LineRecord* assign = record_at(*in, 3);
    ASSERT_NE(assign, nullptr);
    const auto* a = std::get_if<AssignmentRecord>(assign);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text.text, "x=x+i*2");
    EXPECT_NE(a->text.plan, nullptr);
    const auto* next = std::get_if<NextRecord>(record_at(*in, 4));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->for_line, 2);
    EXPECT_EQ(next->increment.text, "i=i+1");
    EXPECT_EQ(next->test.text, "for=i<=3");
    const LineRecord* one_line_if = in->lines.at(6).records[2].get();
    ASSERT_NE(one_line_if, nullptr);
    const auto* oi = std::get_if<OneLineIfRecord>(one_line_if);
    ASSERT_NE(oi, nullptr);
    EXPECT_EQ(oi->then_part, "print x");
    EXPECT_EQ(oi->else_part, "print 0");
    EXPECT_GT(in->plans.size(), 0u);
}

TEST(Records, ReferenceModeMakesNoPlansAndPrintsTheSame) {
    auto in = std::make_unique<Interpreter>();
    EXPECT_EQ(run_lines(*in, LOOP, true), "12\n");
    EXPECT_EQ(in->plans.size(), 0u);
}

// The bytes active calls hold, on the bound path and the general one: each
// call its frame and its slots, with the texts it saved; the limit is exact,
// the call beyond it is undone (the parameters hold the deepest level's
// values) and refused, and every return gives back what its call held.
TEST(Records, CallMemoryIsCountedExactlyAndGivenBack) {
    const uint64_t per_call = sizeof(CallFrame) + 3 * sizeof(SavedVariable);
    const std::vector<const char*> numbers = {
        "g=0", "n=0", "m=0", "@g n,m", "print n", "if n<20 then g n+1,m", "_@", "g 1,0", "g 1,0"};
    for (bool reference : {false, true}) {
        struct Case {
            uint64_t limit;
            const char* printed;
        };
        const Case cases[] = {{5 * per_call, "1\n2\n3\n4\n5\n"}, {5 * per_call - 1, "1\n2\n3\n4\n"}};
        for (const Case& c : cases) {
            auto in = std::make_unique<Interpreter>();
            in->call_memory_limit = c.limit;
            std::string refused = "ERROR line:6\tmsg:ERR \"@g\": the call memory limit (" +
                                  std::to_string(c.limit) + " bytes) is reached\tsource:g\n";
            EXPECT_EQ(run_lines(*in, numbers, reference), c.printed + refused) << c.limit;
            EXPECT_TRUE(in->run_failed);
            EXPECT_EQ(call_memory(*in), in->call_stack.size() * per_call);
            EXPECT_EQ(in->call_stack.size(), c.limit / per_call);
            EXPECT_EQ(in->vars.get_number("n"), static_cast<double>(in->call_stack.size()));
            EXPECT_EQ(in->scopes.depth(), 3 * in->call_stack.size());
        }
        // Texts among the numbers: each call beyond the first saves the
        // caller's t; all of it is given back, and the second descent is the
        // bound one.
        const std::vector<const char*> texts = {
            "@h t,n", "if n<30 then h t+\"y\",n+1", "_@", "h \"x\",1", "print t+n", "h \"x\",1", "print t+n"};
        auto in = std::make_unique<Interpreter>();
        in->call_memory_limit = 30 * (per_call + 40);
        EXPECT_EQ(run_lines(*in, texts, reference), "0\n0\n") << reference;
        EXPECT_FALSE(in->run_failed);
        EXPECT_EQ(in->call_stack.texts(), 0u);
        EXPECT_EQ(call_memory(*in), 0u);
        EXPECT_EQ(in->scopes.depth(), 0u);
    }
}
