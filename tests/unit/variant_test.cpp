// The value type: the fourteen operators over numbers and strings, the
// concatenation with its number texts, text classification and the number
// formatter that every number-to-text conversion goes through.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "values/variant.hpp"
#include "platform/number_format.hpp"

using namespace rill;

namespace {

// An operand of a case: a number, or a string given as its stored text
// (with the mark when the language made it).
struct Value {
    // Chooses which of the two fields below counts: make() reads text when it is true and number
    // when it is false, and the other field is ignored.
    bool is_string;
    double number;
    std::string text;
};
Value num(double v) { return {false, v, ""}; }
Value str(const std::string& stored) { return {true, 0, stored}; }

// Each call builds a new Variant, so an operator that writes to its operand cannot disturb the
// case table. The text goes in with its explicit size, mark included.
std::unique_ptr<Variant> make(const Value& v) {
    auto out = std::make_unique<Variant>();
    if (v.is_string)
        out->set_string(v.text.c_str(), v.text.size());
    else
        out->set_number(v.number);
    return out;
}

// Indexed by the numeric value of Operator, so the order here must follow the enum, and a new
// operator needs an entry or name_of() reads past the end. The names appear only in failure
// labels.
const char* const OPERATOR_NAMES[] = {"+", "-", "*", "/", "^", "%", "==",
                                      "<>", "<", ">", "<=", ">=", "&&", "||"};
const char* name_of(Operator op) { return OPERATOR_NAMES[static_cast<int>(op)]; }

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

}  // namespace

// Covers the operators whose result is a number, whatever the operand kinds. Add appears here only
// with two numbers, because one string operand turns it into concatenation.
TEST(Operators, NumberResults) {
    struct Case {
        Value l;
        Operator op;
        Value r;
        double expected;
    };
    using O = Operator;
    // The remainder takes the sign of the left operand, so -7 % 3 is -1. With two numbers <> gives
    // 1 or 0, but with a string it gives -1, 0 or 1. NaN >= 1 is 0 just as NaN < 1 is, so >=
    // cannot be computed as the negation of <.
    const Case cases[] = {
        {num(2), O::Add, num(3), 5},
        {num(8), O::Subtract, num(2), 6},
        {num(4), O::Multiply, num(2.5), 10},
        {num(1), O::Divide, num(0), Inf},
        {num(7), O::Modulo, num(3), 1},
        {num(-7), O::Modulo, num(3), -1},
        {num(2), O::Power, num(0.5), std::sqrt(2.0)},
        {num(2), O::Power, num(10), 1024},
        // a string counts as 0 in arithmetic
        {str("\"5"), O::Multiply, num(2), 0},
        {str("\"a"), O::Subtract, num(1), -1},
        {num(3), O::Divide, str("\"a"), Inf},
        {str("\"a"), O::Power, num(0), 1},
        // equality
        {str("\"a"), O::Equal, str("\"a"), 1},
        {str("\"a"), O::Equal, str("\"b"), 0},
        {num(1), O::Equal, str("\"1"), 0},
        {str(""), O::Equal, num(0), 0},
        {num(NaN), O::Equal, num(NaN), 0},
        {num(2), O::Equal, num(2), 1},
        // an unmarked string never equals a literal with the same content
        {str("00_00_07_11"), O::Equal, str("\"00_00_07_11"), 0},
        // <> gives the text order with a string taking part
        {str("\"a"), O::NotEqual, str("\"b"), -1},
        {str("\"b"), O::NotEqual, str("\"a"), 1},
        {str("\"a"), O::NotEqual, str("\"a"), 0},
        {num(1), O::NotEqual, str("\"1"), -1},  // a number's text is empty
        {str("\"1"), O::NotEqual, num(1), 1},
        {str("\"ab"), O::NotEqual, str("\"abc"), -1},  // a prefix sorts first
        {str("\"\x82"), O::NotEqual, str("\"a"), 1},   // bytes compared unsigned
        {num(1), O::NotEqual, num(2), 1},
        {num(2), O::NotEqual, num(2), 0},
        {num(NaN), O::NotEqual, num(NaN), 1},
        // ordering needs two numbers
        {str("\"a"), O::Less, str("\"b"), 0},
        {num(1), O::Less, num(2), 1},
        {num(2), O::Greater, num(1), 1},
        {num(2), O::LessEqual, num(2), 1},
        {num(1), O::GreaterEqual, num(2), 0},
        {num(1), O::Less, str("\"5"), 0},
        {num(NaN), O::Less, num(1), 0},
        {num(NaN), O::GreaterEqual, num(1), 0},
        // logic: a string counts as 0, a NaN as not 0
        {str("\"a"), O::And, num(1), 0},
        {str("\"a"), O::Or, num(0), 0},
        {num(2), O::And, num(-1), 1},
        {num(0), O::Or, num(0), 0},
        {num(NaN), O::And, num(1), 1},
        {num(0), O::Or, num(NaN), 1},
    };
    // One result object serves all the cases, so an operator must overwrite whatever the last one
    // left.
    auto out = std::make_unique<Variant>();
    for (const Case& c : cases) {
        auto l = make(c.l);
        auto r = make(c.r);
        // Starts the result as a string, so the kind and empty-text checks below fail if an
        // operator stores only the number.
        out->set_string("\"junk");
        apply_operator(c.op, *l, *r, *out);
        std::string label = (c.l.is_string ? c.l.text : std::to_string(c.l.number)) + " " +
                            name_of(c.op) + " " +
                            (c.r.is_string ? c.r.text : std::to_string(c.r.number));
        EXPECT_EQ(out->kind, KIND_NUMBER) << label;
        EXPECT_STREQ(out->text, "") << label;
        // NaN is unequal to itself, so an expected NaN has to be tested with isnan.
        // EXPECT_DOUBLE_EQ allows a few units of rounding and still matches infinities.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(out->number)) << label;
        else
            EXPECT_DOUBLE_EQ(out->number, c.expected) << label;
    }
}

// The result takes its mark from the left: a marked string passes it on, an unmarked one leaves
// the result unmarked, and a number on the left puts a mark in front. The right operand's mark is
// dropped, so "a + "b is stored as "ab.
TEST(Operators, Concatenation) {
    struct Case {
        Value l, r;
        std::string expected;  // stored text of the string result
    };
    // Numbers are written with six significant digits, so 1234567 becomes 1.23457e+006 and one
    // third becomes 0.333333.
    const Case cases[] = {
        {num(1), str("\"a"), "\"1a"},
        {str("\"a"), num(1), "\"a1"},
        {str("\"a"), str("\"b"), "\"ab"},
        {str("\""), str("\""), "\""},                // "" + "" is the empty string
        {num(1234567), str("\""), "\"1.23457e+006"},
        {num(1.0 / 3), str("\""), "\"0.333333"},
        {num(2), str("\"x"), "\"2x"},
        {str("\"x"), num(2), "\"x2"},
        {str("\"x"), num(1e20), "\"x1e+020"},
        {str("\"x"), num(-0.5), "\"x-0.5"},
        {str("abc"), str("\"d"), "abcd"},            // an unmarked left text stays unmarked
        {str("\"a"), str("bc"), "\"abc"},            // an unmarked right text is kept whole
        {num(1), str("abc"), "\"1abc"},
        {str(""), num(5), "5"},
    };
    auto out = std::make_unique<Variant>();
    for (const Case& c : cases) {
        auto l = make(c.l);
        auto r = make(c.r);
        apply_operator(Operator::Add, *l, *r, *out);
        EXPECT_EQ(out->kind, KIND_STRING) << c.expected;
        EXPECT_EQ(out->number, 0.0);
        EXPECT_EQ(std::string(out->text), c.expected);
        // The length counts the mark but not the terminator: 1 + "a is stored as "1a, length 3.
        EXPECT_EQ(out->length, c.expected.size());
    }
}

// The result may be the same object as the left operand, so an operator must finish reading that
// operand before it overwrites kind, number or text.
TEST(Operators, ResultMayReplaceTheLeftOperand) {
    auto l = make(str("\"ab"));
    auto r = make(num(7));
    apply_operator(Operator::Add, *l, *r, *l);
    EXPECT_STREQ(l->text, "\"ab7");
    auto n = make(num(3));
    auto s = make(str("\"x"));
    // Here the left operand changes kind in place: the 3 must be turned into text before the
    // object becomes a string.
    apply_operator(Operator::Add, *n, *s, *n);
    EXPECT_STREQ(n->text, "\"3x");
    // n now holds a string, which arithmetic counts as 0, and the result must turn it back into a
    // number with its text cleared.
    apply_operator(Operator::Multiply, *n, *r, *n);
    EXPECT_EQ(n->kind, KIND_NUMBER);
    EXPECT_STREQ(n->text, "");
}

// MAX_TEXT limits the stored characters, mark included and terminator excluded. Excess is cut from
// the end without an error.
TEST(Operators, ConcatenationIsCutAtMaxText) {
    // With its mark the left text has 8001 characters, and the right adds 1000 once its mark is
    // dropped, 9001 in all. The test needs MAX_TEXT to lie between these two sizes.
    std::string left = "\"" + std::string(8000, 'a');
    std::string right = "\"" + std::string(1000, 'b');
    struct Case {
        Value l, r;
    };
    // In the second and fourth cases the left text already fills the limit, so nothing of the
    // right fits. In the third, the number's text and a mark come first and push the end of the
    // b's out.
    const Case cases[] = {
        {str(left), str(right)},
        {str(std::string(MAX_TEXT, 'a')), num(123456)},
        {num(1e300), str("\"" + std::string(MAX_TEXT, 'b'))},
        {str(std::string(MAX_TEXT, 'a')), str("\"b")},
    };
    auto out = std::make_unique<Variant>();
    for (const Case& c : cases) {
        auto l = make(c.l);
        auto r = make(c.r);
        apply_operator(Operator::Add, *l, *r, *out);
        EXPECT_EQ(out->length, static_cast<uint32_t>(MAX_TEXT));
        EXPECT_EQ(std::strlen(out->text), static_cast<size_t>(MAX_TEXT));
    }
    // Repeats the first pair to check content as well as size: the left text survives whole and
    // the b's fill what remains.
    auto l = make(str(left));
    auto r = make(str(right));
    apply_operator(Operator::Add, *l, *r, *out);
    EXPECT_EQ(std::string(out->text), left + std::string(MAX_TEXT - 8001, 'b'));
}

TEST(Variant, AssignTextClassifies) {
    struct Case {
        const char* text;
        bool is_number;
        double number;
    };
    // A number here is an optional sign, then digits with at most one point. Empty text, a lone
    // sign or a lone point count as 0, while exponents, spaces, hex and a second sign or point
    // make it a string.
    const Case cases[] = {
        {"12", true, 12},    {"-1.5", true, -1.5}, {"+3", true, 3},  {"1.", true, 1},
        {"", true, 0},       {"+", true, 0},       {"-", true, 0},   {".", true, 0},
        {".5", true, 0.5},   {"007", true, 7},
        {"1.2.3", false, 0}, {"1e5", false, 0},    {"abc", false, 0}, {" 12", false, 0},
        {"1 2", false, 0},   {"0x10", false, 0},   {"--1", false, 0}, {"inf", false, 0},
    };
    auto v = std::make_unique<Variant>();
    for (const Case& c : cases) {
        // Leaves a marked string behind, so a numeric case must clear the text and a string case
        // must replace it.
        v->set_string("\"junk");
        v->assign_text(c.text);
        EXPECT_EQ(v->kind, c.is_number ? KIND_NUMBER : KIND_STRING) << c.text;
        if (c.is_number) {
            EXPECT_DOUBLE_EQ(v->number, c.number) << c.text;
            EXPECT_STREQ(v->text, "");
        } else {
            EXPECT_STREQ(v->text, c.text);  // no mark added
            EXPECT_EQ(v->number, 0.0);
        }
    }
}

TEST(Variant, AssignValueAndReset) {
    auto a = std::make_unique<Variant>();
    auto b = std::make_unique<Variant>();
    a->set_string("\"hello");
    b->set_number(4);
    b->assign_value(*a);
    EXPECT_EQ(b->kind, KIND_STRING);
    EXPECT_STREQ(b->text, "\"hello");
    EXPECT_EQ(b->number, 0.0);
    // The target still holds a string at this point, so copying a number must also empty its text.
    a->set_number(2.5);
    b->assign_value(*a);
    EXPECT_EQ(b->kind, KIND_NUMBER);
    EXPECT_EQ(b->number, 2.5);
    EXPECT_STREQ(b->text, "");
    // Assigning a value to itself must leave it unchanged.
    b->assign_value(*b);
    EXPECT_EQ(b->number, 2.5);
    b->reset();
    EXPECT_EQ(b->kind, KIND_NUMBER);
    EXPECT_EQ(b->number, 0.0);
    // A text beyond MAX_TEXT is cut.
    std::string big(MAX_TEXT + 100, 'x');
    b->set_string(big.c_str(), big.size());
    EXPECT_EQ(std::strlen(b->text), static_cast<size_t>(MAX_TEXT));
}

// Precision counts significant digits, and trailing zeros are dropped. The exponent has at least
// three digits, so 1e20 gives 1e+020.
TEST(NumberFormat, ThreeExponentDigits) {
    struct Case {
        double v;
        int precision;
        const char* expected;
    };
    // Exponent form starts once the decimal exponent reaches the precision: at 6, 123456 has
    // exponent 5 and stays plain, while 1e6 becomes 1e+006. Rounding to 13 digits hides the binary
    // error in 0.1 + 0.2, and negative zero keeps its sign.
    const Case cases[] = {
        {1, 13, "1"},
        {1.0 / 3, 13, "0.3333333333333"},
        {1e20, 13, "1e+020"},
        {1.5e-7, 13, "1.5e-007"},
        {1e100, 13, "1e+100"},
        {1e-300, 6, "1e-300"},
        {1234567, 6, "1.23457e+006"},
        {123456, 6, "123456"},
        {1e6, 6, "1e+006"},
        {0.25, 6, "0.25"},
        {-3, 6, "-3"},
        {1234567890123.0, 13, "1234567890123"},
        {12345678901234.0, 13, "1.234567890123e+013"},
        {-0.0, 13, "-0"},
        {0.1 + 0.2, 13, "0.3"},
        {1.0 / 3, 6, "0.333333"},
    };
    char buf[64];
    for (const Case& c : cases) {
        // The return value is the number of characters written, without the terminator.
        size_t n = format_number(buf, sizeof buf, c.v, c.precision);
        EXPECT_STREQ(buf, c.expected) << c.v << " precision " << c.precision;
        EXPECT_EQ(n, std::strlen(c.expected));
    }
}
