// Expressions end to end: texts and the values they store (precedence and
// right grouping, strings, operands, indexes), the postfix cache, the
// single-operand path, the token limit and the value stack messages.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "expr/expression.hpp"

using namespace rill;

namespace {

struct ExpressionTest : ::testing::Test {
    std::unique_ptr<Interpreter> in = std::make_unique<Interpreter>();
    std::unique_ptr<TextBuffer> buf = std::make_unique<TextBuffer>();

    ExpressionTest() { in->out.capture(true); }

    // Evaluates a whole assignment text; returns evaluate_assignment's result.
    int assign(const std::string& text) {
        copy_text(buf->data, text.c_str());
        return evaluate_assignment(*in, buf->data, false);
    }
    void simple(const std::string& text) { assign_simple(*in, text.c_str(), false); }
    // The stored text of a variable, as get_text gives it.
    std::string text_of(const std::string& name) { return in->vars.get_text(name.c_str()); }
    // Evaluates "x=" expression and gives x's text back.
    std::string value(const std::string& expression) {
        in->vars.set_string("x", "unset");
        assign("x=" + expression);
        return text_of("x");
    }
    std::string error() { return in->error_flag ? text_of("system.err") : ""; }
    void clear_error() {
        in->error_flag = 0;
        in->vars.set_string("system.err", "");
    }
};

struct Case {
    std::string expression;
    std::string expected;  // get_text of the stored value
    std::string error = "";
};

}  // namespace

TEST_F(ExpressionTest, PrecedenceAndGrouping) {
    in->vars.set_number("a", 6);
    in->vars.set_number("b", 2);
    in->vars.set_number("c", 3);
    in->vars.set_number("d", 10);
    const Case cases[] = {
        {"8-2-1", "7"},        // equal precedence groups to the right
        {"10-2+3", "5"},
        {"12/2/3", "18"},
        {"2^3^2", "512"},
        {"1-2+3*4-5", "-18"},  // a lower operator ends the level so far
        {"a==b*c+d", "11"},    // (a==(b*c))+d
        {"1+2*3", "7"},
        {"2*3+4", "10"},
        {"1+2==3", "1"},
        {"(1+2)*3", "9"},
        {"2^5%3", "4"},        // % binds tighter than ^
        {"6/3*2", "4"},        // / binds tighter than *
        {"2*6/3", "4"},
        {"1+2)*3", "3"},       // an outer ")" ends the conversion
        {"(1+2", "3"},         // a missing ")" is not noticed
        {"((2))", "2"},
        {"1<2&&2<3", "1"},
        {"0||3>2", "1"},
        {"2*(3+4)*5", "70"},
        {"-(3)", "-3"},        // missing operands are 0
        {"()", "0"},
        {"-", "0"},
        {"&x", "0"},
        {"", "0"},             // the empty expression is the token "0"
        {"5-", "5"},
        {"-5*2", "-10"},
        {"2*-3", "-6"},
        {"2--3", "5"},
        {"(1)(2)", "2"},       // two operands, no operator: the last one
        {"7%3", "1"},
        {"-7%3", "-1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(value(c.expression), c.expected) << c.expression;
        EXPECT_EQ(error(), c.error) << c.expression;
        clear_error();
    }
}

TEST_F(ExpressionTest, OperandsAndLiterals) {
    in->vars.set_number("x4", 4);
    in->vars.set_number("inf", 5);
    in->vars.set_number(".5", 8);
    in->vars.set_string("s", "\"abc");
    in->vars.set_number("a&b", 9);
    in->vars.set_number("y", 1);
    const Case cases[] = {
        {"-x4", "0"},                 // a sign before a name reads as a number
        {"1e5", "100000"},
        {"1e-5", "-4"},               // 1e, -, 5
        {"1e3+0", "1000"},
        {"0x10", "0"},                // decimal only
        {"0x10+1", "1"},
        {"inf", "5"},                 // inf is a name
        {"-inf", "0"},
        {"1e999", "inf"},
        {".5", "8"},                  // a leading point is a name
        {"12abc", "12"},
        {"nosuch+1", "1"},
        {"\"a+b\"", "\"a+b"},         // operators inside a literal
        {"\"\\x41\"", "\"A"},
        {"\"a\\\"b\"", "\"a\"b"},
        {"\"a\\nb\\a\\qc\\\\\"", "\"a\nb\aqc\\"},
        {"\"abc", "\"abc"},           // no closing quote
        {"\"", ""},                   // a single quote byte: its own last byte is cut
        {"\"\"", "\""},
        {"\"ab\"cd", "\"ab\"cd"},     // bytes after the closing quote stay
        {"\"\x82\"\"", "\"\x82\""},   // a trail byte 0x22 is no closing quote
        {"s+1", "\"abc1"},
        {"1+s", "\"1abc"},
        {"s+s", "\"abcabc"},
        {"s==\"abc\"", "1"},
        {"s<>\"abd\"", "-1"},
        {"a&b", "9"},                 // a single & is part of the name
        {"a&&y", "0"},
        {"y&&y", "1"},
        {"y||0", "1"},
        {"1234567+\"\"", "\"1.23457e+006"},
        {"1/3", "0.3333333333333"},
        {"1/0", "inf"},
        {"time.nosuch", "0"},
        {"system.version==\"00_00_07_11\"", "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(value(c.expression), c.expected) << c.expression;
        EXPECT_EQ(error(), c.error) << c.expression;
        clear_error();
    }
}

TEST_F(ExpressionTest, TokenizerErrors) {
    in->vars.set_number("p", 2);
    in->vars.set_number("q", 1);
    const Case cases[] = {
        {"p=>q", "1", "ERR \" = \""},     // the '=' is skipped: p > q
        {"p=q", "1", "ERR \" = \""},      // leftover p, result q
        {"\"ab\\", "0", "ERR"},           // a literal ending after a backslash:
        {"\"ab\x82", "0", "ERR"},         // ... or after a lead byte: no token, 0
        {"\"\\x4", "0", "ERR"},           // \x without two characters and one more
        {"\"\\x41", "0", "ERR"},
        {"\"\\x41\"", "\"A"},
        {"1+a[2", "1", "ERR"},            // [ without ]: tokens so far, no "0" added
    };
    for (const Case& c : cases) {
        EXPECT_EQ(value(c.expression), c.expected) << c.expression;
        EXPECT_EQ(error(), c.error) << c.expression;
        clear_error();
    }
}

TEST_F(ExpressionTest, IndexesBecomeQuotedKeys) {
    in->vars.set_number("i", 2);
    in->vars.set_string("s", "\"abc");
    EXPECT_EQ(assign("a[1+1]=5"), 0);
    EXPECT_EQ(text_of("a[\"2\"]"), "5");
    EXPECT_EQ(value("a[2]"), "5");
    EXPECT_EQ(value("a[i]*2"), "10");
    assign("a[1/4]=1");
    EXPECT_EQ(text_of("a[\"0.25\"]"), "1");
    assign("a[1e6]=2");
    EXPECT_EQ(text_of("a[\"1000000\"]"), "2");
    assign("a[1234567]=3");
    EXPECT_EQ(text_of("a[\"1234567\"]"), "3");
    assign("a[1e20]=8");
    EXPECT_EQ(text_of("a[\"1e+020\"]"), "8");
    assign("a[s]=4");
    EXPECT_EQ(text_of("a[\"abc\"]"), "4");
    assign("a[\"k\"]=6");
    EXPECT_EQ(text_of("a[\"k\"]"), "6");
    assign("m[i][i+1]=7");
    EXPECT_EQ(text_of("m[\"2\"][\"3\"]"), "7");
    assign("b[i]=a[i]+a[\"k\"]");
    EXPECT_EQ(text_of("b[\"2\"]"), "11");
    EXPECT_EQ(error(), "");
}

TEST_F(ExpressionTest, RewriteIndexes) {
    in->vars.set_number("i", 2);
    in->vars.set_string("bare", "xyz");
    struct Rewrite {
        std::string text, out;
        int result;
        std::string error = "";
    };
    const Rewrite cases[] = {
        {"a[i+1]", "a[\"3\"]", 1},
        {"a[ ]", "a[]", 0},                       // spaces dropped, nothing evaluated
        {"a[]", "a[]", 0},
        {"\"a[1]\"", "\"a[1]\"", 0},              // brackets in a literal are text
        {"\"x\\\"a[1]\"b[i]", "\"x\\\"a[1]\"b[\"2\"]", 1},
        {"a[bare]", "a[\"xyz\"]", 1},             // an unmarked string is kept whole
        {"a[\"q\"+i]", "a[\"q2\"]", 1},
        {"a[1", "a[", 0, "ERR There is no ]."},
        {"a[b[1]]", "a[\"0\"]]", 1, "ERR"},       // indexes do not nest
    };
    auto out = std::make_unique<TextBuffer>();
    for (const Rewrite& c : cases) {
        in->pool_position = 0;
        in->pool_exhausted = false;
        EXPECT_EQ(rewrite_indexes(*in, out->data, c.text.c_str()), c.result) << c.text;
        EXPECT_EQ(std::string(out->data), c.out) << c.text;
        EXPECT_EQ(error(), c.error) << c.text;
        clear_error();
    }
}

TEST_F(ExpressionTest, PostfixCacheIsMadeOnceAndUsed) {
    EXPECT_EQ(in->vars.find("1+2"), nullptr);
    EXPECT_EQ(assign("x=1+2"), 1);
    EXPECT_EQ(text_of("x"), "3");
    VariableEntry* entry = in->vars.find("1+2");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->kind, KIND_STRING);
    EXPECT_EQ(std::string(entry->text), "\xFF" "1\xFF" "2\xFF+");
    // The second evaluation, under any target, reads the cached form: a
    // form planted under the same text is what gets evaluated.
    in->vars.set_string("1+2", "\xFF" "5\xFF" "5\xFF*");
    EXPECT_EQ(assign("y=1+2"), 1);
    EXPECT_EQ(text_of("y"), "25");
    // Cached under the text as received: spaces removed, indexes not rewritten.
    in->vars.set_number("i", 1);
    assign("z=a[i]*2");
    EXPECT_EQ(std::string(in->vars.get_text("a[i]*2")), "\xFF" "a[i]\xFF" "2\xFF*");
    assign("z=\"p\"+\"q\"");
    EXPECT_EQ(std::string(in->vars.get_text("\"p\"+\"q\"")), "\xFF\"p\"\xFF\"q\"\xFF+");
    EXPECT_EQ(text_of("z"), "\"pq");
    assign("z=\"p\"+\"q\"");  // the cached literal still has its closing quote
    EXPECT_EQ(text_of("z"), "\"pq");
}

TEST_F(ExpressionTest, WhatIsNotCached) {
    // One token after conversion: not cached, but "(5)" had three tokens.
    EXPECT_EQ(assign("x=5"), 0);
    EXPECT_EQ(assign("x=(5)"), 1);
    EXPECT_EQ(assign("x=\"s\""), 0);
    EXPECT_EQ(assign("x="), 0);
    EXPECT_EQ(in->vars.find("5"), nullptr);
    EXPECT_EQ(in->vars.find("(5)"), nullptr);
    // A number variable, or a string without the separator, named like the
    // expression is no cached form, and stays what it was.
    in->vars.set_number("2*3", 9);
    EXPECT_EQ(value("2*3"), "6");
    EXPECT_EQ(text_of("2*3"), "9");
    in->vars.set_string("2*4", "\"hello");
    EXPECT_EQ(value("2*4"), "8");
    EXPECT_EQ(value("2*4"), "8");
    // A token holding the byte 0xFF could not be split back: never cached.
    std::string expr = "\"a\xFF\"+1";
    EXPECT_EQ(value(expr), "\"a\xFF" "1");
    EXPECT_EQ(in->vars.find(expr.c_str()), nullptr);
    EXPECT_EQ(value(expr), "\"a\xFF" "1");
    // No '=': nothing evaluated or stored.
    EXPECT_EQ(assign("x"), 0);
    EXPECT_EQ(in->vars.find("x")->kind, KIND_STRING);
}

TEST_F(ExpressionTest, SingleOperandPathStoresTheSameValue) {
    in->vars.set_number("i", 2);
    in->vars.set_number("a[\"2\"]", 42);
    in->vars.set_string("s", "\"str");
    const std::string operands[] = {
        "5", "-3", "+", "1e3", "12abc", "0x10", "\"abc\"", "\"abc", "\"", "\"\"", "\"\\x41\"",
        "\"a\\nb\"", "\"ab\"cd", "s", "nosuch", "a[i]", "a[1+1]", "time.nosuch",
        ".5", "\"a[i]\"",
    };
    for (const std::string& op : operands) {
        assign("full=" + op);
        std::string full = text_of("full");
        int full_kind = in->vars.find("full")->kind;
        std::string full_error = error();
        clear_error();
        simple("fast=" + op);
        EXPECT_EQ(text_of("fast"), full) << op;
        EXPECT_EQ(in->vars.find("fast")->kind, full_kind) << op;
        EXPECT_EQ(error(), full_error) << op;
        clear_error();
    }
    // assign_simple leaves its text unchanged; a text without '=' does nothing.
    std::string text = "k=7";
    simple(text);
    EXPECT_EQ(text, "k=7");
    simple("nothing");
    EXPECT_EQ(in->vars.find("nothing"), nullptr);
}

TEST_F(ExpressionTest, ConditionsGoToTheRegister) {
    in->vars.set_string("s", "\"abc");
    copy_text(buf->data, "if=s");
    evaluate_assignment(*in, buf->data, true);
    EXPECT_EQ(in->vars.result_register.kind, KIND_STRING);
    EXPECT_EQ(in->vars.result_register.number, 0.0);  // a string is false
    EXPECT_EQ(in->vars.find("if"), nullptr);
    copy_text(buf->data, "if=1+1");
    evaluate_assignment(*in, buf->data, true);
    EXPECT_EQ(in->vars.result_register.number, 2.0);
    EXPECT_EQ(in->vars.find("if"), nullptr);
}

TEST_F(ExpressionTest, TokenLimit) {
    // 4096 tokens: "(" and 1024 products 1*1 joined by 1023 plus signs (a
    // lower operator ends the level, so the value stack stays shallow).
    std::string at_limit = "(1*1";
    for (int i = 1; i < 1024; i++) at_limit += "+1*1";
    EXPECT_EQ(value(at_limit), "1024");
    EXPECT_EQ(error(), "");
    clear_error();
    // 4097 tokens: refused, nothing stored.
    EXPECT_EQ(value(at_limit + ")"), "unset");
    EXPECT_EQ(error(), "ERR");
    clear_error();
    EXPECT_EQ(in->vars.find((at_limit + ")").c_str()), nullptr);
    // Deep nesting well below the limit evaluates: 900 levels of 1+( ... ).
    std::string nested;
    for (int i = 0; i < 900; i++) nested += "1+(";
    nested += "1";
    for (int i = 0; i < 900; i++) nested += ")";
    EXPECT_EQ(value(nested), "901");
    EXPECT_EQ(error(), "");
    clear_error();
    // Many indexes in one expression.
    in->vars.set_number("a[\"2\"]", 1);
    std::string indexed = "a[1+1]";
    for (int i = 1; i < 1000; i++) indexed += "+a[1+1]";
    EXPECT_EQ(value(indexed), "1000");
    EXPECT_EQ(error(), "");
    clear_error();
    // The stack is as it was: a later evaluation is unaffected.
    EXPECT_EQ(value("2*3"), "6");
    EXPECT_EQ(in->stack.depth, 0);
}

TEST_F(ExpressionTest, ValueStackMessages) {
    // A well-formed expression leaves the depth where it found it.
    value("1+2*3");
    EXPECT_EQ(in->stack.depth, 0);
    // So does a malformed one: what it leaves below its result is dropped,
    // on its first evaluation and on the plan's, however often it runs (the
    // single '=' is reported when the text is tokenized, its first time).
    const Case leftovers[] = {{"(1)(2)", "2"}, {"(1)(2)(3)+4", "7"}, {"(k=1)", "1", "ERR \" = \""}};
    for (const Case& c : leftovers) {
        for (int i = 0; i < 2000; i++) {
            ASSERT_EQ(value(c.expression), c.expected) << c.expression;
            ASSERT_EQ(in->stack.depth, 0) << c.expression;
            ASSERT_EQ(error(), i == 0 ? c.error : "") << c.expression;
            clear_error();
        }
    }
    EXPECT_STREQ(in->out.captured(), "");
    // A missing operand reads as the number 0.
    EXPECT_EQ(value("-"), "0");
    EXPECT_EQ(value("-(3)"), "-3");
    EXPECT_EQ(error(), "");
    // Only an expression that needs more than 1024 values at once meets the
    // limit: 1025 operands print the message once, the last is dropped.
    std::string many;
    for (int i = 0; i < 1024; i++) many += "(1)";
    many += "(2)";
    EXPECT_EQ(value(many), "1");
    EXPECT_STREQ(in->out.captured(), "VARIANT STACK ERR 3\n");
    EXPECT_EQ(in->stack.depth, 0);
    in->out.clear_captured();
    EXPECT_EQ(value("(1)(2)"), "2");
    EXPECT_STREQ(in->out.captured(), "");
}
