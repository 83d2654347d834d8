// The variable table (capacities, buffer reuse, stable number cells, the
// register, copies) and the scope stack that saves and restores variables
// around subroutine calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "state/interpreter.hpp"
#include "values/scope_stack.hpp"
#include "values/variable_table.hpp"

using namespace rill;

namespace {

// googletest builds a new fixture for each test, so names, buffers and the creation count never
// carry over from one test to the next.
struct VariableTableTest : ::testing::Test {
    std::unique_ptr<VariableTable> vars = std::make_unique<VariableTable>();
    // The name must already be in the table, since the result of find is used without a null
    // check.
    uint32_t capacity_of(const char* name) { return vars->find(name)->capacity; }
};

}  // namespace

TEST_F(VariableTableTest, CapacityRoundsToEightByteSteps) {
    struct Case {
        size_t length;
        uint32_t capacity;
    };
    // The capacity is the length plus one for the terminator, rounded up to a multiple of 8.
    // Length 7 needs 8 bytes and gets 8; length 8 needs 9 and gets 16; length 8192 needs 8193 and
    // gets 8200.
    for (Case c : {Case{0, 8}, Case{7, 8}, Case{8, 16}, Case{15, 16}, Case{16, 24}, Case{100, 104},
                   Case{8192, 8200}}) {
        std::string name = std::to_string(c.length);
        vars->set_string(name.c_str(), std::string(c.length, 'x').c_str());
        EXPECT_EQ(capacity_of(name.c_str()), c.capacity) << c.length;
        EXPECT_GE(capacity_of(name.c_str()), c.length + 1);
    }
}

TEST_F(VariableTableTest, TextBuffersAreReusedAndNeverShrink) {
    // 40 characters and the terminator need 41 bytes, which gives a capacity of 48. Up to 47
    // characters then fit without moving the text; the 48 characters stored later need 49 bytes,
    // so the capacity steps up to 56.
    char* first = vars->set_string("s", std::string(40, 'a').c_str());
    EXPECT_EQ(capacity_of("s"), 48u);
    EXPECT_EQ(vars->set_string("s", "\"short"), first);  // reused
    EXPECT_EQ(capacity_of("s"), 48u);
    EXPECT_STREQ(vars->get_text("s"), "\"short");
    EXPECT_EQ(vars->set_string("s", std::string(47, 'b').c_str()), first);  // still fits
    char* grown = vars->set_string("s", std::string(48, 'c').c_str());
    EXPECT_EQ(capacity_of("s"), 56u);
    EXPECT_EQ(std::string(grown), std::string(48, 'c'));
    // A number in between keeps the text buffer for later.
    vars->set_number("s", 3);
    // The same pointer as before the number shows that a change of kind neither frees nor moves
    // the text buffer.
    EXPECT_EQ(vars->set_string("s", "x"), grown);
}

// A pointer to a number cell may be held for as long as the entry exists: it survives a change to
// string and back as well as growth of the table. The interpreter's inputblock_cell depends on
// this.
TEST_F(VariableTableTest, NumberCellsStayWhereTheyAre) {
    double* cell = vars->set_number("n", 1);
    vars->set_string("n", "\"text");
    // While the entry holds a string its number reads as 0, not as the 1 stored before.
    EXPECT_EQ(vars->get_number("n"), 0.0);
    EXPECT_EQ(vars->set_number("n", 2), cell);
    // Thousands of further names (the table grows) leave the cell in place.
    for (int i = 0; i < 20000; i++) vars->set_number(std::to_string(i).c_str(), i);
    EXPECT_EQ(vars->set_number("n", 5), cell);
    EXPECT_EQ(*cell, 5.0);
    EXPECT_EQ(vars->get_number("19999"), 19999.0);
}

TEST_F(VariableTableTest, NumberEntryByKnownHashIsTheNamesEntry) {
    // A hash continued over more bytes is the hash of the whole name.
    for (const char* name : {"f[\"0\"]", "f[\"999999\"]", "grid.row[\"12\"]", "a"}) {
        size_t n = std::strlen(name);
        // The split runs from 0 to n inclusive, so an empty head and an empty tail are both tried.
        // Continuing over zero bytes must leave the hash as it was.
        for (size_t split = 0; split <= n; split++)
            EXPECT_EQ(VariableTable::hash_more(VariableTable::hash_name(name, split), name + split, n - split),
                      VariableTable::hash_name(name, n));
    }
    // A new name is made (and counted) once; a name held as a string becomes
    // the number in the same entry; both are found by name, also after the
    // table has grown.
    vars->set_string("e", "\"text");
    VariableEntry* held = vars->find("e");
    uint64_t made = vars->creations();
    // The caller passes the name's length and hash along with the name. Both must belong to that
    // same name, or a later find, which works from the name alone, could miss the entry.
    VariableEntry* e = vars->set_number_entry("e", 1, VariableTable::hash_name("e", 1), 3);
    EXPECT_EQ(e, held);
    EXPECT_EQ(vars->creations(), made);
    EXPECT_EQ(vars->get_number("e"), 3.0);
    for (int i = 0; i < 5000; i++) {
        std::string name = std::string("k").append(std::to_string(i));
        VariableEntry* k = vars->set_number_entry(name.c_str(), name.size(),
                                                  VariableTable::hash_name(name.c_str(), name.size()), i);
        ASSERT_EQ(vars->find(name.c_str()), k);
    }
    // Only the 5000 new "k" names count as creations. Turning "e" from a string into a number
    // reused its entry and added nothing.
    EXPECT_EQ(vars->creations(), made + 5000);
    EXPECT_EQ(vars->get_number("k4999"), 4999.0);
    EXPECT_EQ(vars->find("e"), held);
}

TEST_F(VariableTableTest, ReadingNeverCreates) {
    EXPECT_STREQ(vars->get_text("missing"), "");
    EXPECT_EQ(vars->get_number("missing"), 0.0);
    EXPECT_EQ(vars->find("missing"), nullptr);
    // The size is compared around a single read, so even an entry that find would not show by name
    // would be noticed.
    size_t before = vars->size();
    vars->get_text("other");
    EXPECT_EQ(vars->size(), before);
}

TEST_F(VariableTableTest, TextOfValues) {
    vars->set_number("one", 1);
    vars->set_number("third", 1.0 / 3);
    vars->set_number("big", 1e20);
    vars->set_string("s", "\"abc");
    vars->set_string("bare", "abc");
    EXPECT_STREQ(vars->get_text("one"), "1");
    // The text of a number is rounded, so it does not always read back as the same value: one
    // third keeps 13 decimals. Large values use an exponent of at least three digits, as in
    // 1e+020.
    EXPECT_STREQ(vars->get_text("third"), "0.3333333333333");
    EXPECT_STREQ(vars->get_text("big"), "1e+020");
    EXPECT_STREQ(vars->get_text("s"), "\"abc");  // the mark as stored
    EXPECT_STREQ(vars->get_text("bare"), "abc");
    // Text that is not a number reads as 0 rather than failing.
    EXPECT_EQ(vars->get_number("s"), 0.0);
    VariableEntry* e = vars->find("s");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, KIND_STRING);
    EXPECT_EQ(vars->find("one")->kind, KIND_NUMBER);
}

TEST_F(VariableTableTest, NamesAreComparedExactly) {
    // The names differ only in case, in a trailing space, or by one being the start of another.
    // Each gets its own number from 1 to 6; if "x" and "X" shared an entry, "x" would read back as
    // 2 instead of 1.
    const std::string names[] = {"x", "X", "x ", "x[\"1\"]", std::string("\xFF"), std::string("\xFF\x01")};
    double k = 1;
    for (const std::string& n : names) vars->set_number(n.c_str(), k++);
    k = 1;
    for (const std::string& n : names) EXPECT_EQ(vars->get_number(n.c_str()), k++) << n;
    // The start of a stored name is not a match for it.
    EXPECT_EQ(vars->find("x["), nullptr);
}

TEST_F(VariableTableTest, LongTextsAreCut) {
    std::string big(MAX_TEXT + 500, 'q');
    vars->set_string("t", big.c_str());
    EXPECT_EQ(std::strlen(vars->get_text("t")), static_cast<size_t>(MAX_TEXT));
}

TEST_F(VariableTableTest, TheRegisterTakesValuesInsteadOfTheTable) {
    // With the last argument true the value goes to the one result register. No entry is made, so
    // there is no buffer or cell to return and the result is null.
    EXPECT_EQ(vars->set_string("r", "\"reg", true), nullptr);
    EXPECT_EQ(vars->find("r"), nullptr);
    EXPECT_EQ(vars->result_register.kind, KIND_STRING);
    EXPECT_STREQ(vars->result_register.text, "\"reg");
    EXPECT_EQ(vars->result_register.number, 0.0);
    EXPECT_EQ(vars->set_number("r", 9, true), nullptr);
    EXPECT_EQ(vars->find("r"), nullptr);
    EXPECT_EQ(vars->result_register.kind, KIND_NUMBER);
    EXPECT_EQ(vars->result_register.number, 9.0);
    // Storing the number also emptied the text left by the string before it, so the register never
    // shows two values at once.
    EXPECT_STREQ(vars->result_register.text, "");
}

TEST_F(VariableTableTest, InsertStringDoesNotReplace) {
    vars->set_number("1+2", 7);
    // The literals are broken after \xFF because a hex escape takes in every hex digit that
    // follows; written together, "\xFF1" would be read as one escape.
    vars->insert_string("1+2", "\xFF" "1\xFF" "2\xFF+");
    EXPECT_EQ(vars->find("1+2")->kind, KIND_NUMBER);
    EXPECT_EQ(vars->get_number("1+2"), 7.0);
    vars->insert_string("a*b", "\xFF" "a\xFF" "b\xFF*");
    EXPECT_STREQ(vars->get_text("a*b"), "\xFF" "a\xFF" "b\xFF*");
    // A second insert is ignored as well, so whatever a name received first stays until set_string
    // or set_number replaces it.
    vars->insert_string("a*b", "other");
    EXPECT_STREQ(vars->get_text("a*b"), "\xFF" "a\xFF" "b\xFF*");
}

TEST_F(VariableTableTest, CopyVariable) {
    // A missing source gives the destination the number 0, and the source itself is still not
    // created.
    vars->copy_variable("d", "missing");
    EXPECT_EQ(vars->find("d")->kind, KIND_NUMBER);
    EXPECT_EQ(vars->get_number("d"), 0.0);
    EXPECT_EQ(vars->find("missing"), nullptr);
    // A quote in the middle and bytes above 0x7F check that the copy is byte for byte, with no
    // stepping over two-byte characters.
    std::string bytes = "\"a\xFF\x82\"b";
    vars->set_string("s", bytes.c_str());
    vars->copy_variable("d", "s");
    EXPECT_EQ(std::string(vars->get_text("d")), bytes);
    vars->set_number("n", -2.5);
    vars->copy_variable("d", "n");
    EXPECT_EQ(vars->find("d")->kind, KIND_NUMBER);
    EXPECT_EQ(vars->get_number("d"), -2.5);
    // Source and destination are the same entry here, so the copy must not clear or cut the text
    // before it has read it.
    vars->copy_variable("s", "s");  // onto itself
    EXPECT_EQ(std::string(vars->get_text("s")), bytes);
}

TEST_F(VariableTableTest, ClearRemovesEverything) {
    vars->set_number("a", 1);
    vars->set_string("b", "\"x");
    vars->clear();
    EXPECT_EQ(vars->find("a"), nullptr);
    EXPECT_EQ(vars->find("b"), nullptr);
    EXPECT_EQ(vars->size(), 0u);
    vars->set_number("a", 2);  // usable again
    EXPECT_EQ(vars->get_number("a"), 2.0);
}

TEST(ScopeStack, SavesAndRestores) {
    auto vars = std::make_unique<VariableTable>();
    ScopeStack scopes;
    vars->set_string("s", "\"saved");
    vars->set_number("n", 4);
    // A name that does not exist still takes a slot, which keeps saves and restores paired one to
    // one.
    scopes.save_variable(*vars, "missing");
    scopes.save_variable(*vars, "s");
    scopes.save_variable(*vars, "n");
    EXPECT_EQ(scopes.depth(), 3u);
    vars->set_string("n", "\"now a string");
    vars->set_string("s", "\"changed and longer");
    vars->set_string("missing", "\"exists now");
    // No name is passed: each restore undoes the latest save, so the order here is "n", "s",
    // "missing". One restore too few would leave the wrong variable for the next caller.
    scopes.restore_variable(*vars);
    scopes.restore_variable(*vars);
    scopes.restore_variable(*vars);
    EXPECT_EQ(scopes.depth(), 0u);
    EXPECT_EQ(vars->find("n")->kind, KIND_NUMBER);
    EXPECT_EQ(vars->get_number("n"), 4.0);
    EXPECT_STREQ(vars->get_text("s"), "\"saved");
    // A variable missing when saved comes back as the number 0.
    EXPECT_EQ(vars->find("missing")->kind, KIND_NUMBER);
    EXPECT_EQ(vars->get_number("missing"), 0.0);
}

TEST(ScopeStack, DeliverResultAndSlotReuse) {
    auto vars = std::make_unique<VariableTable>();
    ScopeStack scopes;
    vars->set_number("f", 1);
    scopes.save_variable(*vars, "f");
    // The value goes to the name saved last, in place of its saved value: "f" was 1 when saved and
    // becomes 0 here.
    scopes.deliver_result(*vars, "this");  // missing source: 0
    EXPECT_EQ(vars->get_number("f"), 0.0);
    vars->set_string("this", "\"r");
    scopes.save_variable(*vars, "f");
    scopes.deliver_result(*vars, "this");
    EXPECT_STREQ(vars->get_text("f"), "\"r");
    // After a deep run of saves the slots are kept and reused.
    for (int i = 0; i < 100; i++) scopes.save_variable(*vars, "f");
    for (int i = 0; i < 100; i++) scopes.restore_variable(*vars);
    size_t allocated = scopes.allocated();
    // Only a lower bound is checked, since slots may be allocated ahead of need. The second run of
    // 100 saves must then add none.
    EXPECT_GE(allocated, 100u);
    for (int i = 0; i < 100; i++) scopes.save_variable(*vars, "f");
    EXPECT_EQ(scopes.allocated(), allocated);
}

TEST(ScopeStack, ProgramResetEmptiesItAndRecreatesSystemVariables) {
    auto in = std::make_unique<Interpreter>();
    // "x" does not exist yet, so this leaves a slot on the scope stack; together with the call
    // entry and the variable set below, the reset has three separate stores to empty.
    in->scopes.save_variable(in->vars, "x");
    in->call_stack.push_back({3, 0, 0});
    in->vars.set_number("x", 1);
    reset_program(*in);
    EXPECT_EQ(in->scopes.depth(), 0u);
    EXPECT_TRUE(in->call_stack.empty());
    EXPECT_EQ(in->vars.find("x"), nullptr);
    EXPECT_STREQ(in->vars.get_text("system.err.output"), "1");
    EXPECT_STREQ(in->vars.get_text("system.err.exit"), "0");
    EXPECT_STREQ(in->vars.get_text("system.io.inputblock"), "1");
    EXPECT_STREQ(in->vars.get_text("@this"), "0");
    EXPECT_STREQ(in->vars.get_text("system.version"), "00_00_07_11");
    // A dotted name is one flat name: creating "system.err.output" makes no entry for
    // "system.err".
    EXPECT_EQ(in->vars.find("system.err"), nullptr);
    // The loop reads the input mode through the cell of system.io.inputblock.
    EXPECT_EQ(in->inputblock_cell, in->vars.set_number("system.io.inputblock", 0));
    EXPECT_EQ(in->lines.size(), 1);
}

TEST(ElementStore, NamesKeptByNumber) {
    struct Case {
        const char* name;
        bool kept;
        size_t prefix_len;
        uint32_t key;
    };
    for (Case c : {Case{"a[\"7\"]", true, 2, 7}, Case{"a[\"0\"]", true, 2, 0},
                   Case{"[\"0\"]", true, 1, 0}, Case{"a[\"4294967294\"]", true, 2, 4294967294u},
                   Case{"m[\"1\"][\"25\"]", true, 7, 25}, Case{"a[\"007\"]", false, 0, 0},
                   Case{"a[\"00\"]", false, 0, 0}, Case{"a[\"-7\"]", false, 0, 0},
                   Case{"a[\"1e3\"]", false, 0, 0}, Case{"a[\"7.0\"]", false, 0, 0},
                   Case{"a[\"\"]", false, 0, 0}, Case{"a[\"4294967295\"]", false, 0, 0},
                   Case{"a[\"99999999999\"]", false, 0, 0}, Case{"a\"7\"]", false, 0, 0},
                   Case{"a[7]", false, 0, 0}, Case{"a[\"7\"", false, 0, 0}}) {
        size_t prefix_len = 0;
        uint32_t key = 0;
        EXPECT_EQ(VariableTable::element_key(c.name, std::strlen(c.name), prefix_len, key), c.kept) << c.name;
        if (c.kept) {
            EXPECT_EQ(prefix_len, c.prefix_len) << c.name;
            EXPECT_EQ(key, c.key) << c.name;
        }
    }
}

TEST(ElementStore, DenseWhileDenseSparseOtherwise) {
    auto vars = std::make_unique<VariableTable>();
    ElementStore* s = vars->element_store("a[", 2);
    EXPECT_EQ(vars->element_store("a[", 2), s);
    // A far key first: kept sparse, its segment (2^29 cells) never made.
    vars->set_number("a[\"1000000000\"]", 1);
    EXPECT_EQ(s->segments[29], nullptr);
    EXPECT_EQ(s->sparse.size(), 1u);
    // Small keys are cells of their segments, with no entry of their own.
    for (uint32_t k = 0; k < 2047; k++) {
        ValueCell* c = vars->make_element(*s, k);
        int seg = 31 - __builtin_clz(k + 1);
        ASSERT_NE(s->segments[seg], nullptr) << k;
        EXPECT_EQ(c, s->segments[seg] + (k + 1 - (1u << seg))) << k;
        VariableTable::store_number(c, k);
    }
    EXPECT_EQ(s->count, 2048u);
    EXPECT_EQ(vars->size(), 2048u);
    // Key 5000 in a segment of 4096 cells: kept sparse while the array has
    // fewer than 1024 elements (store b), the segment made once it has as
    // many (store a).
    ElementStore* b = vars->element_store("b[", 2);
    vars->make_element(*b, 5000)->cell = 50;
    EXPECT_EQ(b->segments[12], nullptr);
    for (uint32_t k = 0; k < 1022; k++) vars->make_element(*b, k);
    vars->make_element(*b, 4095);  // the 1024th: still sparse
    EXPECT_EQ(b->segments[12], nullptr);
    EXPECT_EQ(b->sparse.size(), 2u);
    VariableEntry* far = vars->find("b[\"5000\"]");
    ASSERT_NE(far, nullptr);
    vars->make_element(*b, 6000);  // the 1025th: the segment is made
    ASSERT_NE(b->segments[12], nullptr);
    EXPECT_TRUE(b->sparse.empty());
    // The sparse elements moved into it keep their entries and values.
    EXPECT_EQ(VariableTable::element(*b, 5000), far);
    EXPECT_EQ(vars->get_number("b[\"5000\"]"), 50.0);
    ValueCell* made = vars->make_element(*s, 5000);
    EXPECT_EQ(VariableTable::element(*s, 5000), made);
    EXPECT_NE(s->segments[12], nullptr);
}

TEST(ElementStore, ByNameAndByNumberAreOneElement) {
    auto vars = std::make_unique<VariableTable>();
    ElementStore* s = vars->element_store("a[", 2);
    VariableTable::store_number(vars->make_element(*s, 7), 3);
    // A read by name reads the cell where it is.
    EXPECT_EQ(vars->get_number("a[\"7\"]"), 3.0);
    EXPECT_STREQ(vars->get_text("a[\"7\"]"), "3");
    EXPECT_EQ(vars->find("a[\"07\"]"), nullptr);
    // Asked for by name, the element takes a full entry, which the number
    // then reaches too; its number cell stays where it is.
    VariableEntry* e = vars->find("a[\"7\"]");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->cell, 3.0);
    EXPECT_EQ(VariableTable::element(*s, 7), e);
    double* cell = vars->set_number("a[\"7\"]", 4);
    EXPECT_EQ(cell, &e->cell);
    vars->set_string("a[\"7\"]", "\"seven");
    EXPECT_EQ(VariableTable::element(*s, 7)->kind, KIND_STRING);
    EXPECT_EQ(vars->set_number("a[\"7\"]", 5), cell);
    // A string stored by name into a missing element is found by number.
    vars->set_string("a[\"9\"]", "\"nine");
    VariableEntry* nine = vars->element_entry(*s, 9, false);
    ASSERT_NE(nine, nullptr);
    EXPECT_STREQ(nine->text, "\"nine");
    EXPECT_EQ(vars->find("a[\"8\"]"), nullptr);
    EXPECT_EQ(VariableTable::element(*s, 8), nullptr);
    // Every name is listed, elements' built for the listing.
    vars->set_number("x", 1);
    vars->set_number("a[\"3000000000\"]", 1);
    std::vector<std::string> names;
    vars->for_each_name([&](std::string_view n) { names.emplace_back(n); });
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a[\"3000000000\"]", "a[\"7\"]", "a[\"9\"]", "x"}));
    // The reset empties the stores; they stay for the plans that keep them.
    vars->clear();
    EXPECT_EQ(vars->size(), 0u);
    EXPECT_EQ(vars->element_store("a[", 2), s);
    EXPECT_EQ(VariableTable::element(*s, 7), nullptr);
    EXPECT_EQ(vars->find("a[\"9\"]"), nullptr);
    EXPECT_STREQ(vars->get_text("a[\"7\"]"), "");
}
