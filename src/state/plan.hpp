// Evaluation plans: the parsed form of an assignment text, kept under the
// text itself, so that a text evaluated again skips tokenizing, decoding
// the postfix cache and classifying its operands. A plan stores exactly
// what the full evaluation or the single-operand store would, and checks
// on every use that what it was derived from still holds: the postfix
// cache entry it was decoded from is unchanged (its store count), a name
// found missing is still missing (no entry created since), and a name that
// was not a cached form has not become one.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "state/stamps.hpp"
#include "values/variant.hpp"

namespace rill {

struct Interpreter;
struct VariableEntry;
struct ValueCell;
struct Plan;
struct ElementStore;

// One operand of a plan, classified once.
struct PlanOperand {
    enum class Kind : uint8_t { Number, String, Clock, Random, Variable, Rewrite, Indexed };
    Kind kind = Kind::Number;
    uint32_t prefix_hash = 0;  // Indexed: see key_hash
    double number = 0.0;
    std::string text;       // literal text, clock name, variable name or raw token
    std::string rewritten;  // Rewrite: the token with its indexes evaluated
    bool use_rewritten = false;
    VariableEntry* entry = nullptr;  // Variable: the entry once it exists
    CreationsStamp missing;          // Variable: when it was found missing
    // Indexed: an element name "prefix[index]" whose index is evaluated on
    // every run; text holds the prefix up to and including the '['.
    std::string index_text;           // "=" and the index, spaces removed
    Plan* index_plan = nullptr;       // its plan, once looked up
    ElementStore* elements = nullptr;  // the array's elements kept by number
    // The element last resolved (nullptr when missing): its cell in the
    // array's store, or the head of its full entry.
    ValueCell* cell = nullptr;
    // The index last resolved, when its key text is a plain number: the
    // element is then found and made by number, its name never built.
    bool plain_key = false;
    // The hash of the name last built (rewritten), and that of the prefix
    // and the opening quote every element name begins with.
    uint32_t key_hash = 0;
    size_t key_number = 0;
    // The index plan, once seen to be a copy of a constant or a variable
    // into the register (plans never change their shape).
    const Plan* copy_index_plan = nullptr;
    // The index settled: the index plan is a copy of a variable into the
    // register that holds while that variable's entry, this one, holds a
    // number (its text is the variable's name: it holds unless the entry
    // is a cached form); the index is then the entry's number.
    const VariableEntry* settled_index = nullptr;
};

struct PlanStep {
    bool is_operator;
    Operator op;
    uint32_t operand;  // index into operands
};

// One step of a numeric plan, with what it reads at hand.
struct NumericStep {
    enum Code : uint8_t { Constant, Variable, Element, Clock, Random, Apply };
    Code code;
    Operator op;
    double value;           // Constant
    PlanOperand* operand;   // Variable, Element, Clock
};

// The shapes a plan runs without its step loop.
enum class QuickShape : uint8_t {
    NONE,            // the general walk
    COPY,            // "x=a": a constant, a variable or a clock name
    BINARY,          // "x=a op b" with a and b as for COPY
    CHAIN,           // "x=a op b op c" grouped to the left, a, b and c as for COPY
    EQUALS_LITERAL,  // a variable compared with a string literal
    ELEMENT_STORE,   // a single-operand store into an element
    // "x=a op b" with one of a and b an element ("f[i]", quick_c) whose
    // index is a constant or a variable, the other as for COPY
    ELEMENT_BINARY,
};

struct Plan {
    // What every run reads comes first, together in the first cache lines.
    QuickShape quick = QuickShape::NONE;
    bool unusable = false;  // the text cannot be planned: always the full path
    bool simple = false;    // a single-operand store (assign_simple)
    bool to_register = false;
    bool from_cache = false;      // decoded from a postfix cache entry
    bool has_rewrites = false;
    bool target_rewrite = false;
    bool indexed_target = false;
    bool numeric = false;
    bool check_kinds_first = false;  // it draws random numbers: no second start
    // "x=x+y" with x a fixed name: when x holds a string, y's text is
    // appended to it where it is.
    bool self_append = false;
    Operator quick_op = Operator::Add;
    Operator quick_op2 = Operator::Add;  // CHAIN: the second operator
    int result = 0;               // what evaluate_assignment returns for the text
    uint32_t eq_offset = 0;       // position of the first '=' in the text
    // The postfix cache entry of the expression, and the guard of a plan
    // decoded from it (its stores); for a tokenized text, when the entry
    // was found missing.
    VariableEntry* expr_entry = nullptr;
    StoresStamp expr_stores;
    CreationsStamp expr_missing;
    VariableEntry* target_entry = nullptr;
    // The commonest numeric shapes, "x=a" and "x=a op b" with a and b
    // constants, variables or clock names: run without a step loop.
    PlanOperand* quick_a = nullptr;
    PlanOperand* quick_b = nullptr;
    PlanOperand* quick_c = nullptr;
    int max_depth = 0;

    std::string key;         // mode byte, then the text
    std::string target;
    std::string expression;  // the text after the '='
    std::vector<PlanOperand> operands;
    std::vector<PlanStep> steps;
    // Set when every operand reads a number (no literal strings, no index
    // rewriting) and the steps are well formed: such a plan runs on plain
    // doubles when its variables hold numbers.
    std::vector<NumericStep> numeric_steps;
    // A single-operand store whose target is "prefix[index]": the operand
    // after the '=' is operands[0], the target is target_element.
    PlanOperand target_element;
};

// The table of plans by text.
class PlanCache {
public:
    PlanCache();
    ~PlanCache();
    // The plan stored under (mode, text), or nullptr.
    Plan* find(uint8_t mode, const char* text, size_t len, uint32_t hash) const;
    // Stores a new plan; false when the table is full (then it is dropped).
    bool insert(std::unique_ptr<Plan> plan, uint32_t hash);
    void clear();
    // How many plans the table holds.
    size_t size() const { return plans_.size(); }
    static uint32_t hash_key(uint8_t mode, const char* text, size_t len);

    // Texts longer than this are not planned.
    static constexpr size_t MAX_KEY = 512;
    static constexpr size_t MAX_PLANS = 1 << 16;

private:
    struct Slot {
        uint32_t hash = 0;
        Plan* plan = nullptr;
    };
    std::vector<Slot> slots_;
    std::vector<std::unique_ptr<Plan>> plans_;
};

// Values a numeric plan may hold at once.
constexpr int NUMERIC_STACK = 32;

// Plan modes.
constexpr uint8_t PLAN_FULL = 0;
constexpr uint8_t PLAN_FULL_REGISTER = 1;
constexpr uint8_t PLAN_SIMPLE = 2;
constexpr uint8_t PLAN_SIMPLE_REGISTER = 3;

// A text a statement evaluates on every pass, kept with the plan that runs
// it (expr/evaluation.hpp evaluates it).
struct Evaluation {
    std::string text;      // "name=expression", as the statement built it once
    Plan* plan = nullptr;  // its plan, once found (none yet, or none made)
    uint8_t mode = 0;      // the mode the plan was found under (PLAN_FULL ...)
};

}  // namespace rill
