// The interpreter: one object that owns every central structure of a run
// (the program, the variables, the stacks, the work buffers, the program
// counter and the error flag). The process makes one; tests make one per
// case. reset_program brings it back to its initial state.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "base/constants.hpp"
#include "state/line_table.hpp"
#include "base/text.hpp"
#include "state/plan.hpp"
#include "values/variant.hpp"
#include "platform/console.hpp"
#include "platform/encoding.hpp"
#include "platform/output.hpp"
#include "values/scope_stack.hpp"
#include "values/variable_table.hpp"

namespace rill {

struct LoadWatch;
// The statistics of a run (fast/stats.hpp), which only the run loop and
// the report at the end read.
struct RunStats;

// An active call: where the run goes on after it, the caller's @this
// (truncated toward zero), how many parameters it saved on the scope stack
// above its result variable, and the bytes of the texts it saved and of
// the names it keeps to make missing variables again (0 until it is
// entered). (Sixteen bytes: the depth is a shift.) A frame whose slots
// all hold numbers of known entries, none of them system.io.inputblock's,
// as a bound call may find, has NUMBERS set in saved, so that its end
// restores them without a test.
struct alignas(16) CallFrame {
    static constexpr int32_t NUMBERS = 1 << 30;
    int32_t return_pc = 0;
    int32_t caller_this = 0;
    int32_t saved = 0;  // the count, NUMBERS aside
    uint32_t texts = 0;
    int32_t saved_count() const { return saved & ~NUMBERS; }
};

// The active calls, innermost last, with the part of a vector's interface
// the calls use: a push into room already made is a store and a count
// (frames above the top keep their memory). The frames' text bytes are
// summed as frames come and go (a frame of numbers only changes nothing).
class CallStack {
public:
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    CallFrame& back() { return frames_[size_ - 1]; }
    void pop_back() {
        size_--;
        if (frames_[size_].texts != 0) texts_ -= frames_[size_].texts;
    }
    void clear() {
        size_ = 0;
        texts_ = 0;
    }
    void push_back(const CallFrame& f) {
        if (size_ == allocated_) grow();
        frames_[size_++] = f;
        if (f.texts != 0) texts_ += f.texts;
    }
    // push_back and pop_back for a frame that holds no texts, pushed into
    // room made before (has_room, make_room).
    bool has_room() const { return size_ < allocated_; }
    void make_room() {
        if (size_ == allocated_) grow();
    }
    void push_numbers(const CallFrame& f) { frames_[size_++] = f; }
    void pop_numbers() { size_--; }
    // The top frame, pushed with no texts, now holds bytes of them.
    void hold_texts(uint32_t bytes) {
        frames_[size_ - 1].texts = bytes;
        texts_ += bytes;
    }
    // The text bytes of all active calls.
    uint64_t texts() const { return texts_; }
    // The active frames, outermost first.
    const CallFrame* begin() const { return frames_.data(); }
    const CallFrame* end() const { return frames_.data() + size_; }

private:
    [[gnu::noinline]] void grow() {
        frames_.resize(frames_.empty() ? 64 : 2 * frames_.size());
        allocated_ = frames_.size();
    }
    std::vector<CallFrame> frames_;
    size_t size_ = 0;
    size_t allocated_ = 0;  // frames_.size(), kept for the inline tests
    uint64_t texts_ = 0;
};

constexpr int TOKEN_LIMIT = 4096;
// The most pooled strings one entry-point call may take: an expression of
// TOKEN_LIMIT tokens, a copy of each operator, and the tokens of every index
// evaluated inside the same call (their texts add up to at most MAX_TEXT).
// Only a token list longer than TOKEN_LIMIT refuses an expression.
constexpr int TOKEN_POOL_LIMIT = 4 * MAX_TEXT;
constexpr int VALUE_STACK_SLOTS = 1024;

// A fixed list of token references, filled by the tokenizer or by
// to_postfix.
struct TokenList {
    // Only the first count are ever read: the rest stay untouched (the
    // memory of a list no long expression has filled is never written).
    std::array<std::string*, TOKEN_LIMIT> items;
    int count = 0;
};

// The evaluation value stack: slots made on first use and kept.
struct ValueStack {
    std::array<std::unique_ptr<Variant>, VALUE_STACK_SLOTS + 1> slots;  // 1..1024
    int depth = 0;
    Variant overflow;  // receives pushes beyond the last slot (then dropped)
    Variant zero;      // a missing operand: always the number 0
    Variant result;    // the value an evaluation stores
};

struct Interpreter;

// Test hooks used by the fuzzing harness only: a budget of executed lines,
// a check run between statements, and statements that touch the world
// outside the process turned off.
struct SandboxHooks {
    int64_t line_budget = -1;  // -1: unlimited
    // Called before each line is read while a line budget is set, that is
    // after every statement (the harness checks its invariants there).
    void (*between_lines)(const Interpreter&) = nullptr;
    bool disable_shell = false;
    bool disable_sleep = false;
    bool disable_files = false;
    std::string file_root;  // when files are on in a sandbox: only below here
    // Scripts the loader reads from memory rather than from the file of
    // that name (the texts an editor holds, for the language server),
    // pointed at: nothing is copied for a check.
    const std::map<std::string, const std::string*>* memory_files = nullptr;
    // The loader opens regular files only: a device, a FIFO or a folder
    // named by an import is a file that cannot be opened (the language
    // server's checker, whose standard input is the editor's pipe).
    bool regular_files_only = false;
};

// The limits of a file read as text, MAX_FILE_BYTES and MAX_FILE_LINES;
// unit tests lower them to keep their files small.
struct FileLimits {
    int64_t bytes = MAX_FILE_BYTES;
    int64_t lines = MAX_FILE_LINES;
    // How many imports one program may read in all, -1 for no limit (a
    // run has none; the language server's checker has one, since a file
    // that imports another twice, which imports a third twice, and so on,
    // doubles the reading at every level).
    int64_t imports = -1;
    int64_t imports_read = 0;  // so far, for the program being loaded
};

struct Interpreter {
    Interpreter();
    ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    // --- the program and its counter
    LineTable lines;
    int32_t pc = 0;                 // position of the next line to read
    int32_t current_source = 0;     // source line of the line being run
    // Position of the line being run, for reports that name its file and
    // place; 0 once a load has replaced the program the line was in.
    int32_t current_position = 0;
    TextBuffer current_line;        // the working copy of the line being run
    TextBuffer eval_buffer;         // cleaned text produced by eval

    // --- values
    VariableTable vars;             // with the result register
    ScopeStack scopes;
    CallStack call_stack;
    // Active calls allowed at once (--max-call-depth): a call beyond them
    // reports an error and ends the run as a failure.
    int32_t call_depth_limit = DEFAULT_CALL_DEPTH;
    uint64_t call_memory_limit = DEFAULT_CALL_MEMORY;  // bytes, as call_memory counts them
    double* inputblock_cell = nullptr;  // number cell of system.io.inputblock
    // The entry of @this, made by the reset; valid while the table has not
    // been cleared since (this_entry() checks).
    VariableEntry* this_entry_ = nullptr;
    GenerationStamp this_generation_;
    VariableEntry* this_entry() {
        if (this_entry_ == nullptr || !this_generation_.holds()) {
            this_entry_ = vars.find("@this");
            this_generation_ = generation_stamp(vars);
        }
        return this_entry_;
    }

    // --- errors
    int error_flag = 0;
    unsigned error_count = 0;       // errors raised so far (never reset)
    unsigned full_reports = 0;      // reports written in error output mode 1 (never reset)
    uint8_t error_cause = 0;        // the ErrorCause of the last error raised
    // The value every reset gives system.err.output (3 with --errors=stderr).
    double error_output_mode = 1;
    // Where the last unterminated string met while loading the program was
    // (line 0: none), the line whose label name the pre-scan could not
    // make, and the line of the load statement that replaced the program,
    // for reports that name a place.
    SourcePlace load_error_place;
    int32_t prescan_error_position = 0;  // the line whose label raised an error
    std::string replaced_file;
    int32_t replaced_line = 0;
    std::string message_work;       // a message for standard error being made
    std::string message_outside;    // the same converted for the outside
    // Messages on standard error are written as UTF-8 (a UTF-8 outside, or
    // a UTF-8 terminal with no encoding named).
    bool messages_utf8 = false;

    // --- how the run ends (kept across a load: they belong to the process)
    bool stop_requested = false;    // end the run after the line being run
    bool run_failed = false;        // the run ended because of a failure: exit status 1

    // --- expression machinery
    // Reusable token strings; grows within its reserved room (up to
    // TOKEN_POOL_LIMIT), so strings handed out never move.
    std::vector<std::string> token_pool;
    int pool_position = 0;
    bool pool_exhausted = false;    // set when an evaluation ran out of tokens
    TokenList infix;
    TokenList postfix_main;
    TokenList postfix_index;
    std::vector<const char*> operator_stack;  // TOKEN_LIMIT + 1 entries
    ValueStack stack;
    TextBuffer eval_work;           // rewritten tokens of evaluate_assignment
    TextBuffer index_work;          // rewritten tokens of index expressions
    TextBuffer index_text;          // "=" and an index text
    TextBuffer simple_text;         // assign_simple's rewritten text
    TextBuffer shared_text;         // cached forms, decoded literals, keys
    TextBuffer name_work;           // target names rewritten
    std::string literal_work;       // a string literal decoded by assign_simple
    int index_depth = 0;
    TextBuffer index_rewrite_work;  // a planned operand's rewritten token
    PlanCache plans;                // evaluation plans by text

    // --- text primitives
    FieldSplitter splitter;

    // --- random numbers (0..32767), seeded by every reset: from
    // fresh_seed(), or with fixed_seed when one was given (--seed,
    // RILL_SEED), so that every reset starts the same sequence again.
    uint32_t rand_state = 1;
    bool seed_fixed = false;
    uint32_t fixed_seed = 0;

    // --- console and output
    Console console;
    Output out;
    TextEdges edges;                // the outside's encoding; kept by resets

    // --- texts handlers build, each named for what it holds
    TextBuffer scan_line;     // a program line copied for a search or its parameter list
    TextBuffer eval_text;     // a text handed to evaluation: a condition, next's texts,
                              // an argument ("keyword=piece"), a call's argument text
    TextBuffer name_text;     // a variable, array or subroutine name a handler built
    TextBuffer value_text;    // the characters of a value a handler reads
    TextBuffer second_value;  // a second value read beside value_text
    TextBuffer element_text;  // an element name "array[\"n\"]"
    TextBuffer result_text;   // a result a handler builds before storing it

    // The calculator runs on a terminal: errors are explained, Ctrl-C goes
    // back to its prompt (core/prompt.cpp). A reset ends it.
    bool at_prompt = false;
    // The calculator's own program runs (on a terminal or not); a program
    // loaded in its place ends it.
    bool calculator = false;

    SandboxHooks sandbox;
    FileLimits file_limits;
    // Reference mode keeps nothing derived from a line or a text between
    // passes (no plans, no line records): every pass takes
    // the full path. The tests run every script both ways, so that what
    // the derived data does is checked against what it stands for. Set by
    // the environment variable RILL_REFERENCE=1 before the first line runs.
    bool reference = false;
    bool trace = false;             // --trace: each line to standard error
    // RILL_STATS=1 or --stats: what the run loop counts, written at the end
    // of the run (fast/stats.hpp); none otherwise.
    std::unique_ptr<RunStats> stats;
    // --- loading
    LoadWatch* load_watch = nullptr;  // the checker's, while it reads scripts
    SourcePlace import_place;         // the import line whose file is opened
};

// The bytes the active calls hold: their frames, the slots they saved (a
// slot of the scope stack for each result variable and parameter) and the
// texts and names those keep. Counted as calls are entered and end, and
// bounded by call_memory_limit.
inline uint64_t call_memory(const Interpreter& in) {
    return sizeof(CallFrame) * in.call_stack.size() + sizeof(SavedVariable) * in.scopes.depth() +
           in.call_stack.texts();
}

// Returns the interpreter to its initial state (program, variables, stacks,
// system variables, random seed).
void reset_program(Interpreter& in);

}  // namespace rill
