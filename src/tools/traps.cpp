// The traps: groupings the language reads otherwise than usual (read both
// ways, compared over the values the operands can hold), numbers with a
// signed exponent, a single = in a condition, commas and & where one
// expression stands, statements of other languages, built-ins given the
// wrong number of arguments or written as functions, globals that the
// calls of a recursion share, and shell commands that exist only on
// Windows.
#include "tools/traps.hpp"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unordered_set>

#include "base/text.hpp"
#include "core/error_words.hpp"
#include "state/handlers.hpp"
#include "state/interpreter.hpp"
#include "core/run_loop.hpp"
#include "tools/expression_check.hpp"

namespace rill {

namespace {

// How a built-in takes what follows its keyword.
enum class Takes : uint8_t {
    EXPRESSION,  // one expression
    ARGUMENTS,   // expressions split at commas outside quotes
    NAME,        // the name of a variable
};

struct Builtin {
    const char* keyword;
    Takes takes;          // ARGUMENTS: argument_shape gives how many
    ValueKinds result;    // what the result variable named by the keyword holds
};

// Looked up by exact keyword: the result column feeds learn_kinds, and the takes column decides in
// check_builtin how the rest of the statement is split. A keyword absent from this table is
// treated as a possible subroutine call or as an ordinary name. For the NAME rows the result says
// nothing of the named variable itself, whose kind learn_kinds sets apart.
constexpr Builtin BUILTINS[] = {
    {"print", Takes::EXPRESSION, ValueKinds::EITHER},
    {"output", Takes::EXPRESSION, ValueKinds::EITHER},
    {"sleep", Takes::EXPRESSION, ValueKinds::EITHER},
    {"shell", Takes::EXPRESSION, ValueKinds::EITHER},
    {"len", Takes::EXPRESSION, ValueKinds::NUMBER},
    {"abs", Takes::EXPRESSION, ValueKinds::NUMBER},
    {"int", Takes::EXPRESSION, ValueKinds::NUMBER},
    {"hex", Takes::EXPRESSION, ValueKinds::STRING},
    {"oct", Takes::EXPRESSION, ValueKinds::STRING},
    {"bin", Takes::EXPRESSION, ValueKinds::STRING},
    {"xeh", Takes::EXPRESSION, ValueKinds::NUMBER},
    {"tco", Takes::EXPRESSION, ValueKinds::NUMBER},
    {"nib", Takes::EXPRESSION, ValueKinds::NUMBER},
    {"sqrt", Takes::EXPRESSION, ValueKinds::NUMBER},
    {"exp", Takes::EXPRESSION, ValueKinds::NUMBER},
    {"log10", Takes::EXPRESSION, ValueKinds::NUMBER},
    {"log", Takes::EXPRESSION, ValueKinds::NUMBER},
    {"sin", Takes::EXPRESSION, ValueKinds::NUMBER},
    {"cos", Takes::EXPRESSION, ValueKinds::NUMBER},
    {"tan", Takes::EXPRESSION, ValueKinds::NUMBER},
    {"asin", Takes::EXPRESSION, ValueKinds::NUMBER},
    {"acos", Takes::EXPRESSION, ValueKinds::NUMBER},
    {"atan", Takes::EXPRESSION, ValueKinds::NUMBER},
    {"mid", Takes::ARGUMENTS, ValueKinds::STRING},
    {"left", Takes::ARGUMENTS, ValueKinds::STRING},
    {"right", Takes::ARGUMENTS, ValueKinds::STRING},
    {"instr", Takes::ARGUMENTS, ValueKinds::NUMBER},
    {"vsc", Takes::ARGUMENTS, ValueKinds::EITHER},
    {"match", Takes::ARGUMENTS, ValueKinds::STRING},
    {"replace", Takes::ARGUMENTS, ValueKinds::STRING},
    {"fread", Takes::ARGUMENTS, ValueKinds::EITHER},
    {"fwrite", Takes::ARGUMENTS, ValueKinds::EITHER},
    {"format", Takes::ARGUMENTS, ValueKinds::STRING},
    {"chop", Takes::ARGUMENTS, ValueKinds::EITHER},
    {"location", Takes::ARGUMENTS, ValueKinds::EITHER},
    {"val", Takes::NAME, ValueKinds::EITHER},
    {"str", Takes::NAME, ValueKinds::EITHER},
    {"trim", Takes::NAME, ValueKinds::EITHER},
    {"ltrim", Takes::NAME, ValueKinds::EITHER},
    {"rtrim", Takes::NAME, ValueKinds::EITHER},
    {"lcase", Takes::NAME, ValueKinds::EITHER},
    {"ucase", Takes::NAME, ValueKinds::EITHER},
    {"jis", Takes::NAME, ValueKinds::EITHER},
    {"asc", Takes::NAME, ValueKinds::EITHER},
    {"csv", Takes::NAME, ValueKinds::EITHER},
    {"input", Takes::NAME, ValueKinds::EITHER},
};

// word need not end after n bytes, so the lengths are compared first; without that, "in" would
// match "int" and "instr". The comparison minds case, and nullptr means the word is no built-in.
const Builtin* builtin_of(const char* word, size_t n) {
    for (const Builtin& b : BUILTINS)
        if (std::strlen(b.keyword) == n && std::strncmp(b.keyword, word, n) == 0) return &b;
    return nullptr;
}

// The built-in whose statement s is ("mid " and its arguments).
const Builtin* builtin_statement(const char* s) {
    // The keyword has to be followed by a space, so a bare "print" or a form such as len(s) gives
    // nullptr here. The latter is looked for inside expressions by check_operand.
    const char* space = std::strchr(s, ' ');
    if (space == nullptr) return nullptr;
    return builtin_of(s, static_cast<size_t>(space - s));
}

// Bytes from 0x80 up count as part of a word, so names in multi-byte characters stay in one piece.
// The cast comes first because std::isalnum is undefined for a negative char.
bool is_word_byte(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x80 || std::isalnum(u) || c == '_' || c == '.' || c == '@' || c == '#' || c == '$' || c == '?';
}

// The offsets of the commas of bytes from..to of s outside quotes, as the
// run splits arguments.
std::vector<size_t> commas_of(const char* s, size_t from, size_t to) {
    std::vector<size_t> out;
    for (size_t p = from; p < to; p++) {
        if (s[p] == '"') {
            // p moves to the closing quote and the outer loop steps past it. A backslash or a lead
            // byte takes the next byte with it, so an escaped quote or the second byte of a
            // character cannot end the string early. An unclosed string runs to the end of the
            // range.
            for (p++; p < to && s[p] != '"'; p++)
                if ((s[p] == '\\' || is_lead_byte(s[p])) && p + 1 < to) p++;
            continue;
        }
        // The offsets are in s, not relative to from: for the whole of "a,b",c (quotes included)
        // the comma at 2 is skipped and the result is just 5. Callers append the end of the range
        // to this list so that the last argument is handled in the same loop as the others.
        if (s[p] == ',') out.push_back(p);
    }
    return out;
}

// The first byte c of from..to outside quotes, or npos.
size_t unquoted(const char* s, size_t from, size_t to, char c) {
    for (size_t p = from; p < to; p++) {
        if (s[p] == '"') {
            for (p++; p < to && s[p] != '"'; p++)
                if ((s[p] == '\\' || is_lead_byte(s[p])) && p + 1 < to) p++;
            continue;
        }
        if (s[p] == c) return p;
        // Outside quotes too, the second byte of a two-byte character is passed over, since it
        // could have the same value as c.
        if (is_lead_byte(s[p]) && p + 1 < to) p++;
    }
    return std::string::npos;
}

// The first byte c of from..to outside quotes and outside [ ] (an index is
// an expression of its own), or npos.
size_t outside_index(const char* s, size_t from, size_t to, char c) {
    for (size_t p = from; p < to; p++) {
        if (s[p] == '"') {
            for (p++; p < to && s[p] != '"'; p++)
                if ((s[p] == '\\' || is_lead_byte(s[p])) && p + 1 < to) p++;
            continue;
        }
        // The first ] closes the index, and p rests on it so that the loop steps past. An index
        // without its ] swallows the rest of the range, and the result is npos. For the same
        // reason a search for [ itself finds nothing here; unquoted serves for that.
        if (s[p] == '[') {
            while (p < to && s[p] != ']') p++;
            continue;
        }
        if (s[p] == c) return p;
        if (is_lead_byte(s[p]) && p + 1 < to) p++;
    }
    return std::string::npos;
}

// The name a target or operand stands for in the kinds: an element stands
// for its whole array.
std::string kind_key(const std::string& name) {
    // x stays x while x[1] and x[k] both become x[], so a plain variable and an array of the same
    // name are tracked apart. names_of builds the same form for the arrays it reads, which lets
    // stores and reads be matched by string.
    size_t b = name.find('[');
    return b == std::string::npos ? name : name.substr(0, b) + "[]";
}

// Windows commands with what to use instead on Linux. Most do not exist
// there; dir and type do, meaning something else.
struct WindowsCommand {
    const char* name;
    const char* instead;
    const char* here;  // what the name is on Linux; nullptr: nothing
};
// The names are in lower case because check_shell lowers the command word before it compares.
constexpr WindowsCommand WINDOWS_COMMANDS[] = {
    {"cls", "rill's own clr (or clear)", nullptr},
    {"dir", "ls", "a listing that takes none of the Windows options"},
    {"type", "cat", "the shell's word for what kind of command a name is"},
    {"copy", "cp", nullptr},
    {"del", "rm", nullptr},
    {"move", "mv", nullptr},
    {"ren", "mv", nullptr},
    {"md", "mkdir", nullptr},
    {"rd", "rmdir", nullptr},
    {"pause", "rill's own input (or read)", nullptr},
};

// Works on one script at a time in passes that share facts_ and kinds_: first the values each name
// is given are gathered, then they are settled into kinds, then each piece is checked with those
// kinds, and last the bodies of the subroutines are searched for shared globals. It holds
// references to the interpreter, the labels and the output, so these must outlive it.
class TrapFinder {
public:
    TrapFinder(Interpreter& in, const std::unordered_map<std::string, int32_t>& labels, std::vector<Trap>& out)
        : in_(in), labels_(labels), out_(out) {}

    void find(const std::vector<Piece>& pieces) {
        // Learning has to finish for the whole script before any check: a store near the end can
        // widen what a name holds at the start, and a check made earlier would judge the grouping
        // with too narrow a kind. The recursion search uses no kinds, so its traps simply come
        // after those of the statements.
        for (const Piece& p : pieces) learn_kinds(p);
        settle_kinds();
        for (const Piece& p : pieces) check_piece(p);
        find_shared_in_recursion(pieces);
    }

private:
    Interpreter& in_;
    const std::unordered_map<std::string, int32_t>& labels_;
    std::vector<Trap>& out_;

    // What a name is given: an expression, or a kind outright.
    struct Fact {
        std::string target;
        // Left empty for a fixed fact. For an expression the tokens are kept rather than a kind,
        // because the kind depends on other names and is worked out again in each round of
        // settle_kinds.
        std::vector<ExprToken> tokens;
        ValueKinds kinds = ValueKinds::EITHER;
        bool fixed = false;
    };
    std::vector<Fact> facts_;
    // Keyed by kind_key. A name without an entry is one the script was not seen to store, and
    // operand_kinds then answers EITHER.
    std::unordered_map<std::string, ValueKinds> kinds_;

    void report(const Piece& p, size_t from, size_t to, Code code, std::string message, const Fix* fix = nullptr) {
        Trap t;
        t.position = p.position;
        // The checks count bytes from the start of the piece's own text; adding base moves them to
        // the offsets a Trap carries. The fix is shifted in the same way, so callers must pass
        // both in piece offsets and never add base themselves.
        t.from = p.base + from;
        t.to = p.base + to;
        t.code = code;
        t.message = std::move(message);
        if (fix != nullptr) {
            t.has_fix = true;
            t.fix = {p.base + fix->from, p.base + fix->to, fix->replacement};
        }
        out_.push_back(std::move(t));
    }

    // labels_ keeps subroutine heads with their @ and plain labels without it, so a label that
    // happens to have the same name does not count.
    bool is_subroutine(const std::string& name) const { return labels_.count("@" + name) != 0; }

    // The parameters of the subroutine whose head is at position.
    std::vector<std::string> parameters(int32_t head) const {
        // Splits what follows the head's first space and drops the spaces: "@add a, b" gives a and
        // b. An empty name between two commas is kept, so the later parameters still line up with
        // their arguments; an empty one at the end is dropped.
        std::vector<std::string> out;
        std::string t = in_.lines.text(head);
        size_t space = t.find(' ');
        if (space == std::string::npos) return out;
        std::string rest = t.substr(space + 1), name;
        for (char c : rest) {
            if (c == ',') {
                out.push_back(name);
                name.clear();
            } else if (c != ' ') {
                name += c;
            }
        }
        if (!name.empty()) out.push_back(name);
        return out;
    }

    // ---- what the names can hold ----

    void fact(const std::string& target, const char* s, size_t from, size_t to) {
        facts_.push_back({kind_key(target), expression_tokens(s, from, to), ValueKinds::EITHER, false});
    }
    void fixed_fact(const std::string& target, ValueKinds k) {
        facts_.push_back({kind_key(target), {}, k, true});
    }

    // Conditions store nothing and are skipped. The order of the tests matches check_piece, so a
    // statement is taken for the same thing when it is learned from and when it is checked.
    void learn_kinds(const Piece& p) {
        const char* s = p.text.c_str();
        size_t n = p.text.size();
        if (p.condition) return;
        if (is_assignment(s)) {
            size_t eq = assignment_equal(s);
            std::string target = without_spaces(s, 0, eq);
            fact(target, s, eq + 1, n);
            return;
        }
        // The loop variable learns from its start value alone: for i=1 to 10 gives i the bytes
        // between the = and " to ", which is 1. When either mark is missing or the = stands after
        // " to ", nothing is learned.
        if (std::strncmp(s, "for ", 4) == 0) {
            const char* to = std::strstr(s + 4, " to ");
            size_t eq = unquoted(s, 4, n, '=');
            if (to != nullptr && eq != std::string::npos && eq < static_cast<size_t>(to - s))
                fact(without_spaces(s, 4, eq), s, eq + 1, static_cast<size_t>(to - s));
            return;
        }
        if (const Builtin* b = builtin_statement(s)) {
            fixed_fact(b->keyword, b->result);
            // These built-ins change the variable they name, so it gets a fact besides the result
            // variable: val x makes x a NUMBER, trim x a STRING, while input and csv leave EITHER
            // because what they store is not known beforehand.
            if (b->takes == Takes::NAME) {
                std::string name = without_spaces(s, std::strlen(b->keyword) + 1, n);
                bool text = std::strcmp(b->keyword, "val") != 0;
                fixed_fact(name, std::strcmp(b->keyword, "input") == 0 || std::strcmp(b->keyword, "csv") == 0
                                     ? ValueKinds::EITHER
                                     : (text ? ValueKinds::STRING : ValueKinds::NUMBER));
            }
            return;
        }
        // A call: each parameter is given its argument, and the result
        // variable named like the subroutine what this holds.
        std::string word = first_word(s);
        if (word.empty() || !is_subroutine(word)) return;
        int32_t head = labels_.at("@" + word);
        std::vector<std::string> params = parameters(head);
        size_t start = word.size() + 1;
        if (start < n) {
            std::vector<size_t> commas = commas_of(s, start, n);
            commas.push_back(n);
            size_t from = start;
            // Pairs arguments with parameters by position and stops at the shorter list: after
            // @add a,b the call add 1,"x" gives a the expression 1 and b the expression "x".
            // Surplus arguments teach nothing, and a parameter without an argument gets no fact
            // from this call.
            for (size_t i = 0; i < commas.size() && i < params.size(); i++) {
                fact(params[i], s, from, commas[i]);
                from = commas[i] + 1;
            }
        }
        // The tokens are those of the one name this (4 is its length), so whatever settles for
        // this flows on to the result variable in the later rounds, whatever the order of the
        // statements.
        facts_.push_back({word, expression_tokens("this", 0, 4), ValueKinds::EITHER, false});
    }

    ValueKinds operand_kinds(const ExprToken& t) const {
        const std::string& x = t.text;
        if (x.empty()) return ValueKinds::EITHER;
        char c = x[0];
        // The first byte is enough here because no name starts with a digit, sign or point. It
        // also means that a token like 1,2, which has swallowed a comma, is taken as a number.
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') return ValueKinds::NUMBER;
        // Looks only behind the last quote, so a comma inside the string does not count: "a,b" is
        // a STRING, but "a",1 has a tail that became part of the value and is EITHER. When the
        // opening quote is the only one, the search starts just after it.
        if (c == '"') return x.find_first_of(",&", x.rfind('"') == 0 ? 1 : x.rfind('"')) == std::string::npos
                                 ? ValueKinds::STRING
                                 : ValueKinds::EITHER;
        if (c == '@' || x.compare(0, 5, "time.") == 0 || x == "rand") return ValueKinds::NUMBER;
        auto it = kinds_.find(kind_key(x));
        return it == kinds_.end() ? ValueKinds::EITHER : it->second;
    }

    // Every name with a fact starts as a number; the facts widen what the
    // names can hold until nothing changes.
    void settle_kinds() {
        // try_emplace keeps the first entry, so a name whose first fact is fixed starts with that
        // kind instead of NUMBER. The next loop adds every other fixed kind by OR, which is why
        // the rounds below can pass over fixed facts.
        for (const Fact& f : facts_) kinds_.try_emplace(f.target, f.fixed ? f.kinds : ValueKinds::NUMBER);
        for (const Fact& f : facts_)
            if (f.fixed) kinds_[f.target] = static_cast<ValueKinds>(static_cast<int>(kinds_[f.target]) |
                                                                  static_cast<int>(f.kinds));
        auto of = [this](const ExprToken& t) { return operand_kinds(t); };
        // Repeating makes the order of the facts unimportant. With a=b before b="x", round one
        // widens b, round two widens a through b, and round three changes nothing and stops. Kinds
        // are only ever joined by OR, so they cannot shrink or swing back; the count of 32 is a
        // bound on the work.
        for (int round = 0; round < 32; round++) {
            bool changed = false;
            for (const Fact& f : facts_) {
                if (f.fixed) continue;
                // An expression without tokens, as in x= with nothing after it, counts as a
                // number.
                ValueKinds k = f.tokens.empty() ? ValueKinds::NUMBER : expression_kinds(f.tokens, of);
                ValueKinds& have = kinds_[f.target];
                auto wider = static_cast<ValueKinds>(static_cast<int>(have) | static_cast<int>(k));
                if (wider != have) {
                    have = wider;
                    changed = true;
                }
            }
            if (!changed) break;
        }
    }

    // ---- each statement ----

    static size_t assignment_equal(const char* s) {
        // Finds the = that ends the target and not one inside an index: in a[x=1]=2 it returns 6,
        // not 3. Without any = it returns the length of s, so callers test is_assignment first.
        for (size_t p = 0; s[p] != 0; p++) {
            if (s[p] == '[') {
                while (s[p] != 0 && s[p] != ']') p++;
                if (s[p] == 0) break;
            }
            if (s[p] == '=') return p;
        }
        return std::strlen(s);
    }
    // The text as the run evaluates it: spaces outside quotes removed.
    static std::string without_spaces(const char* s, size_t from, size_t to) {
        std::string out;
        bool quoted = false;
        for (size_t p = from; p < to && s[p] != 0; p++) {
            // The quote state decides whether a space is dropped: "a b" + c becomes "a b"+c.
            // Inside quotes a backslash or lead byte is copied together with its next byte, so an
            // escaped quote does not flip the state and the spaces behind it survive.
            if (s[p] == '"') quoted = !quoted;
            if (quoted && (s[p] == '\\' || is_lead_byte(s[p])) && p + 1 < to) {
                out += s[p++];
                out += s[p];
                continue;
            }
            if (s[p] != ' ' || quoted) out += s[p];
        }
        return out;
    }
    // The whole text when it has no space, and the empty string when it starts with one.
    static std::string first_word(const char* s) {
        size_t n = 0;
        while (s[n] != 0 && s[n] != ' ') n++;
        return std::string(s, n);
    }

    // Each piece goes down one path, and the order matters: an assignment is recognised before the
    // keywords are tried. A piece that is neither a known statement nor a call of a known
    // subroutine with arguments is passed over without a report.
    void check_piece(const Piece& p) {
        const char* s = p.text.c_str();
        size_t n = p.text.size();
        if (n == 0) return;
        if (p.condition) {
            // Offset 3 skips the leading "if ", as in the if branch further down.
            check_condition(p, 3, n);
            return;
        }
        if (is_assignment(s)) {
            size_t eq = assignment_equal(s);
            // Both checks run: the target may end in an operator while the right side has a trap
            // of its own.
            check_compound(p, eq);
            check_expression(p, eq + 1, n, true, "an assignment");
            return;
        }
        if (std::strncmp(s, "if ", 3) == 0) {
            // find_unquoted gets a buffer it may take as writable, so the text is copied to work_.
            // The copy holds the same bytes, so the distance of then from its start is also the
            // offset in the piece. Without " then" the condition has no known end and is left
            // alone.
            copy_text(work_.data, s);
            char* then = find_unquoted(work_.data, " then");
            if (then != nullptr) check_condition(p, 3, static_cast<size_t>(then - work_.data));
            return;
        }
        if (std::strncmp(s, "for ", 4) == 0) {
            check_for(p);
            return;
        }
        if (const Builtin* b = builtin_statement(s)) {
            check_builtin(p, *b);
            return;
        }
        std::string word = first_word(s);
        // The size test makes sure that a space follows the name, so the first argument starts
        // inside the text. A call without arguments has nothing to check.
        if (is_subroutine(word) && word.size() < n) {
            std::vector<size_t> commas = commas_of(s, word.size() + 1, n);
            commas.push_back(n);
            size_t from = word.size() + 1;
            for (size_t c : commas) {
                // single is false because the commas here separate arguments and have already been
                // cut away.
                check_expression(p, from, c, false, nullptr);
                from = c + 1;
            }
        }
    }

    // x+=1: an assignment to the variable "x+".
    void check_compound(const Piece& p, size_t eq) {
        const char* s = p.text.c_str();
        size_t q = eq;
        while (q > 0 && s[q - 1] == ' ') q--;
        // q must be at least 2, which leaves one byte for a name in front of the operator. In x+=1
        // the = is at 2 and the + at 1, so the name is x.
        if (q < 2 || std::strchr("+-*/%^", s[q - 1]) == nullptr) return;
        size_t name_end = q - 1;
        while (name_end > 0 && s[name_end - 1] == ' ') name_end--;
        std::string name(s, name_end);
        std::string rest = p.text.substr(eq + 1);
        while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        char op = s[q - 1];
        // Parentheses go around a right side that has an operator of its own, so that it is still
        // applied as a whole: x*=a+1 becomes x=x*(a+1), and x+=1 becomes x=x+1. The fix replaces
        // the whole piece, although the report marks only the part up to the =.
        Fix fix{0, p.text.size(), name + "=" + name + op + (rest.find_first_of("+-*/%^<>=&|") != std::string::npos
                                                                ? "(" + rest + ")"
                                                                : rest)};
        report(p, 0, eq + 1, COMPOUND_ASSIGNMENT,
               std::string(1, op) + "= is no operator here: this assigns to a variable named \"" + name + op +
                   "\"; write " + fix.replacement,
               &fix);
    }

    void check_condition(const Piece& p, size_t from, size_t to) {
        const char* s = p.text.c_str();
        // A condition of nothing but spaces counts as empty.
        size_t a = from;
        while (a < to && s[a] == ' ') a++;
        if (a >= to) {
            report(p, 0, to, EMPTY_CONDITION, "if with no condition: the empty condition is 0, so the then-part never runs");
            return;
        }
        // A single = (not ==, <=, >=) is no comparison: the run reports it.
        for (size_t q = from; q < to; q++) {
            if (s[q] == '"') {
                for (q++; q < to && s[q] != '"'; q++)
                    if ((s[q] == '\\' || is_lead_byte(s[q])) && q + 1 < to) q++;
                continue;
            }
            if (s[q] == '[') {
                while (q < to && s[q] != ']') q++;
                continue;
            }
            if (s[q] != '=') continue;
            // Stepping over the second = keeps it from being taken for a single one on the next
            // turn. Reading s[q + 1] is allowed even at the last byte, since c_str ends with a
            // zero.
            if (s[q + 1] == '=') {
                q++;
                continue;
            }
            if (q > 0 && (s[q - 1] == '<' || s[q - 1] == '>')) continue;
            Fix fix{q, q + 1, "=="};
            // One report, then out: with a single = in it the condition is not the comparison its
            // writer meant, so its grouping is not examined. In if x=1 the mark is the one byte at
            // offset 4.
            report(p, q, q + 1, SINGLE_EQUAL, words::single_equal_in_condition(" (the run reports ERR \" = \")"),
                   &fix);
            return;
        }
        check_expression(p, from, to, true, nullptr);
    }

    void check_for(const Piece& p) {
        const char* s = p.text.c_str();
        size_t n = p.text.size();
        const char* to = std::strstr(s + 4, " to ");
        // Without " to " the parts of the loop cannot be told apart, so nothing is checked.
        if (to == nullptr) return;
        size_t t = static_cast<size_t>(to - s);
        size_t eq = unquoted(s, 4, t, '=');
        if (eq == std::string::npos) return;
        check_expression(p, eq + 1, t, true, nullptr);
        size_t limit_from = t + 4;
        const char* step = std::strstr(s + limit_from, "step ");
        // The limit runs to the word step or to the end of the statement; the step's expression
        // starts 5 bytes further, after "step ".
        size_t limit_to = step != nullptr ? static_cast<size_t>(step - s) : n;
        if (step != nullptr) check_expression(p, limit_to + 5, n, true, nullptr);
        // next tests VARIABLE<=LIMIT: the limit stands inside the comparison.
        std::string var = without_spaces(s, 4, eq);
        std::vector<ExprToken> limit = expression_tokens(s, limit_from, limit_to);
        if (limit.empty()) return;
        // Builds the test that next makes: for i=1 to n+1 the tokens of i<= are followed by those
        // of n+1, so the grouping is judged with the comparison in place, which the limit alone
        // would not show.
        std::vector<ExprToken> test = expression_tokens((var + "<=").c_str(), 0, var.size() + 2);
        // The made-up tokens have no place in the text, so they are given the start of the limit.
        // This keeps their offsets inside the piece.
        for (ExprToken& x : test) x.from = x.to = limit_from;
        for (ExprToken& x : limit) {
            // The two token lists were numbered apart. Moving the limit's operands up by one
            // leaves the loop variable its own id; otherwise both readings would take two
            // different operands for one.
            if (x.type == ExprToken::OPERAND) x.id += 1;
            test.push_back(x);
        }
        Readings r;
        auto of = [this](const ExprToken& x) { return operand_kinds(x); };
        size_t a = limit.front().from, b = limit.back().to;
        if (readings_differ(test, of, r)) {
            Fix fix{a, b, "(" + without_spaces(s, a, b) + ")"};
            report(p, a, b, PRECEDENCE,
                   "the loop's test " + var + "<=" + without_spaces(s, a, b) + " is read as " + r.language +
                       "; write the limit in parentheses: " + fix.replacement,
                   &fix);
        } else {
            // Reached when the whole test reads the same both ways. The limit may still hold an
            // operand trap, such as a stray comma or a built-in written as a function.
            check_expression(p, limit_from, limit_to, true, nullptr);
        }
    }

    void check_builtin(const Piece& p, const Builtin& b) {
        const char* s = p.text.c_str();
        size_t n = p.text.size();
        size_t from = std::strlen(b.keyword) + 1;
        if (b.takes == Takes::EXPRESSION) {
            // The keyword goes along as the statement's name for the message about a stray comma.
            check_expression(p, from, n, true, b.keyword);
            if (std::strcmp(b.keyword, "shell") == 0) check_shell(p, from, n);
            return;
        }
        // What follows is a variable's name, not an expression, so there is no grouping to judge.
        if (b.takes == Takes::NAME) return;
        std::vector<size_t> commas = commas_of(s, from, n);
        // The text behind the keyword counts as at least one argument, even when it is empty.
        int count = static_cast<int>(commas.size()) + 1;
        if (const ArgumentShape* a = argument_shape(b.keyword)) {
            std::string what = words::arguments(*a, count);
            if (count < a->least)
                report(p, 0, n, TOO_FEW_ARGUMENTS, what + ": the run reports ERR \"" + b.keyword + "\"");
            else if (count > a->most)
                report(p, commas[static_cast<size_t>(a->most) - 1], n, TOO_MANY_ARGUMENTS,
                       what + ": the rest is ignored");
        }
        commas.push_back(n);
        for (size_t c : commas) {
            check_expression(p, from, c, false, nullptr);
            from = c + 1;
        }
    }

    void check_shell(const Piece& p, size_t from, size_t to) {
        const char* s = p.text.c_str();
        while (from < to && s[from] == ' ') from++;
        // Only a literal command can be read here; one built from variables is left alone.
        if (from >= to || s[from] != '"') return;
        size_t a = from + 1, e = a;
        while (e < to && s[e] != '"' && s[e] != ' ') e++;
        std::string word(s + a, e - a);
        for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const WindowsCommand& w : WINDOWS_COMMANDS) {
            if (word != w.name) continue;
            std::string m = std::string(w.name) + " is a Windows command";
            m += w.here != nullptr ? std::string("; on Linux it is ") + w.here : " that Linux shells lack";
            report(p, a, e, WINDOWS_COMMAND, m + "; use " + w.instead);
            return;
        }
    }

    // An expression the run evaluates: bytes from..to of the piece. single:
    // it is one expression, so a comma outside quotes is a trap; where
    // names the statement for that message.
    void check_expression(const Piece& p, size_t from, size_t to, bool single, const char* where) {
        const char* s = p.text.c_str();
        // Operand traps come before grouping, because a token that has swallowed a comma or an
        // argument list is not the value its writer meant, and comparing two groupings of it would
        // tell nothing.
        std::vector<ExprToken> tokens = expression_tokens(s, from, to);
        if (tokens.empty()) return;
        bool reported = false;
        for (size_t i = 0; i < tokens.size(); i++) {
            const ExprToken& t = tokens[i];
            if (t.type != ExprToken::OPERAND) continue;
            // One trap an expression: what follows it is seldom meant either.
            if (check_operand(p, tokens, i, single, where)) {
                reported = true;
                break;
            }
        }
        if (reported) return;
        Readings r;
        // The settled kinds go into the comparison, so a grouping is reported for the values these
        // names can hold and not merely because it looks unusual.
        auto of = [this](const ExprToken& x) { return operand_kinds(x); };
        if (!readings_differ(tokens, of, r)) return;
        size_t a = tokens.front().from, b = tokens.back().to;
        Fix fix{a, b, r.usual};
        report(p, a, b, PRECEDENCE,
               without_spaces(s, a, b) + " is read as " + r.language + "; for the usual reading write " + r.usual, &fix);
    }

    // One operand token: an index inside it, a signed exponent, a comma or
    // & that the tokenizer keeps inside it, a built-in or subroutine
    // written as a function. True when it reported something.
    bool check_operand(const Piece& p, const std::vector<ExprToken>& tokens, size_t i, bool single, const char* where) {
        const char* s = p.text.c_str();
        const ExprToken& t = tokens[i];
        const std::string& x = t.text;
        // An index is an expression of its own.
        if (x[0] != '"') {
            size_t open = unquoted(s, t.from, t.to, '[');
            if (open != std::string::npos) {
                size_t close = unquoted(s, open + 1, t.to, ']');
                // The result is dropped on purpose of the flow: a trap inside the index does not
                // stop the checks of the operand around it. A key that starts with a quote is
                // skipped. The inner range is always shorter than the token, so the recursion
                // ends.
                if (close != std::string::npos && s[open + 1] != '"') check_expression(p, open + 1, close, true, nullptr);
            }
        }
        // 1e-3: the number 1e, minus, 3.
        if (i + 2 < tokens.size() && tokens[i + 1].type == ExprToken::OPERATOR &&
            (tokens[i + 1].op == Operator::Add || tokens[i + 1].op == Operator::Subtract) &&
            tokens[i + 2].type == ExprToken::OPERAND && std::isdigit(static_cast<unsigned char>(tokens[i + 2].text[0]))) {
            size_t k = 0;
            while (k < x.size() && (std::isdigit(static_cast<unsigned char>(x[k])) || x[k] == '.')) k++;
            // Demands digits or points followed by exactly one e and nothing else, so names such
            // as rate and numbers such as 12 do not match.
            if (k > 0 && k + 1 == x.size() && (x[k] == 'e' || x[k] == 'E')) {
                const std::string& e = tokens[i + 2].text;
                bool digits = e.find_first_not_of("0123456789") == std::string::npos;
                if (digits) {
                    std::string mantissa = x.substr(0, k);
                    bool minus = tokens[i + 1].op == Operator::Subtract;
                    std::string written = x + (minus ? "-" : "+") + e;
                    // The power of ten is written out as a one with zeros, so an exponent of 3
                    // gives 1000. One of more than three digits is replaced by 300 before
                    // std::stoi sees it, which keeps the conversion from overflowing and the
                    // string short.
                    std::string power = "1" + std::string(static_cast<size_t>(std::stoi(e.size() > 3 ? "300" : e)), '0');
                    std::string fixed = minus ? "(" + mantissa + "/" + power + ")" : "(" + mantissa + "*" + power + ")";
                    // What the run makes of it, for the message: 1e-3 is 1 minus 3, shown as -2,
                    // while the fix is (1/1000). The parentheses keep the quotient or product
                    // together whatever stands beside it.
                    double m = read_decimal(mantissa.c_str()), v = minus ? m - read_decimal(e.c_str())
                                                                        : m + read_decimal(e.c_str());
                    char value[32];
                    std::snprintf(value, sizeof value, "%g", v);
                    Fix fix{t.from, tokens[i + 2].to, fixed};
                    report(p, t.from, tokens[i + 2].to, SIGNED_EXPONENT,
                           written + " is the number " + x + ", " + (minus ? "minus " : "plus ") + e + " (" + value +
                               "): numbers have no signed exponent here; write " + fixed,
                           &fix);
                    return true;
                }
            }
        }
        // mid("abc",1,1), len(s), add(1,2): no function calls here.
        if (x[0] != '"' && i + 1 < tokens.size() && tokens[i + 1].type == ExprToken::OPEN &&
            (builtin_of(x.c_str(), x.size()) != nullptr || is_subroutine(x))) {
            // The mark covers the name alone and no fix goes with it: the statement has to run on
            // a line of its own, which a replacement within this expression cannot give.
            report(p, t.from, t.to, FUNCTION_FORM,
                   x + " is a statement, not a function: run " + x +
                       " ARGUMENTS on a line of its own, then read its result from the variable " + x);
            return true;
        }
        // x=add 1,2: the name and its arguments run together into one name.
        size_t space = outside_index(s, t.from, t.to, ' ');
        if (space != std::string::npos && x[0] != '"') {
            // The first word is cut from the text itself, where the space still stands. This comes
            // before the comma test, so that x=add 1,2 is reported as a call in the wrong place
            // and not as a stray comma.
            std::string head(s + t.from, space - t.from);
            if (builtin_of(head.c_str(), head.size()) != nullptr || is_subroutine(head)) {
                report(p, t.from, t.to, FUNCTION_FORM,
                       head + " is a statement, not a function: \"" + without_spaces(s, t.from, t.to) +
                           "\" reads as one name here; run " + head + " on a line of its own, then read " + head);
                return true;
            }
        }
        // A comma or a single & outside the quotes of a token.
        size_t comma = outside_index(s, t.from, t.to, ',');
        if (single && comma != std::string::npos) {
            Fix fix{comma, comma + 1, "+"};
            std::string w = where != nullptr ? std::string(where) : std::string("this expression");
            report(p, comma, comma + 1, STRAY_COMMA,
                   "a comma is no separator here: " + w +
                       " takes one expression, and the comma becomes part of a value; join with +",
                   &fix);
            return true;
        }
        // Unlike the comma, & is reported in arguments as well, since it separates nothing there
        // either.
        size_t amp = outside_index(s, t.from, t.to, '&');
        if (amp != std::string::npos) {
            Fix fix{amp, amp + 1, "+"};
            report(p, amp, amp + 1, AMPERSAND_JOIN,
                   "& is no operator here: it joins the texts around it into one value (\"a\"&\"b\" gives a\"&\"b); "
                   "join strings with +",
                   &fix);
            return true;
        }
        return false;
    }

    // ---- recursion ----

    // The names a statement reads (every name outside quotes but the
    // target of an assignment and the keyword) and the one it stores.
    static void names_of(const Piece& p, std::vector<std::string>& reads, std::string& stores) {
        const char* s = p.text.c_str();
        size_t start = 0;
        stores.clear();
        if (p.condition) {
            start = 3;
        } else if (is_assignment(s)) {
            size_t eq = assignment_equal(s);
            stores = kind_key(without_spaces(s, 0, eq));
            start = eq + 1;
        } else if (std::strncmp(s, "for ", 4) == 0) {
            size_t eq = unquoted(s, 4, p.text.size(), '=');
            if (eq != std::string::npos) {
                stores = without_spaces(s, 4, eq);
                start = eq + 1;
            }
        } else {
            while (s[start] != 0 && s[start] != ' ') start++;
            // next i reads i (and stores it).
            if (std::strncmp(s, "next ", 5) == 0) {
                // The variable is both read and stored, and the caller looks at the reads first.
                reads.push_back(s + 5);
                stores = s + 5;
                return;
            }
        }
        for (size_t q = start; s[q] != 0;) {
            if (s[q] == '"') {
                for (q++; s[q] != 0 && s[q] != '"'; q++)
                    if ((s[q] == '\\' || is_lead_byte(s[q])) && s[q + 1] != 0) q++;
                if (s[q] != 0) q++;
                continue;
            }
            if (!is_word_byte(s[q]) || std::isdigit(static_cast<unsigned char>(s[q]))) {
                // A number is skipped with all the word bytes attached to it, so the e of 1e5 is
                // not taken for a variable.
                if (std::isdigit(static_cast<unsigned char>(s[q])))
                    while (is_word_byte(s[q])) q++;
                else
                    q++;
                continue;
            }
            size_t b = q;
            while (is_word_byte(s[q])) q++;
            std::string name(s + b, q - b);
            // Written as kind_key writes it. The scan then goes on inside the brackets, so the
            // names in the index are read too. Words such as to or step also end up in reads,
            // where they matter only if a variable of that name is stored.
            if (s[q] == '[') name += "[]";
            reads.push_back(name);
        }
    }

    void find_shared_in_recursion(const std::vector<Piece>& pieces) {
        // Each subroutine's body: its pieces, in order.
        struct Body {
            std::string name;
            // The positions of the head and of the block's end; the body lies strictly between
            // them.
            int32_t head = 0, end = 0;
            // Pointers into the caller's vector, which must not change while the bodies are in
            // use.
            std::vector<const Piece*> pieces;
            std::unordered_set<std::string> stores, calls, params;
        };
        std::vector<Body> bodies;
        for (const auto& [label, head] : labels_) {
            // Plain labels open no body, and labels with a [ are left out.
            if (label[0] != '@' || std::strchr(label.c_str(), '[') != nullptr) continue;
            int32_t end = find_block_end(in_, head + 1);
            // 0 means that no end was found, so the extent of the body is unknown and the
            // subroutine is left out.
            if (end == 0) continue;
            Body b;
            b.name = label.substr(1);
            b.head = head;
            b.end = end;
            for (const std::string& x : parameters(head)) b.params.insert(x);
            bodies.push_back(std::move(b));
        }
        if (bodies.empty()) return;
        std::unordered_map<std::string, size_t> by_name;
        // Indices into bodies, which gets no more entries from here on.
        for (size_t i = 0; i < bodies.size(); i++) by_name[bodies[i].name] = i;
        for (const Piece& p : pieces) {
            for (Body& b : bodies) {
                if (p.position <= b.head || p.position >= b.end) continue;
                b.pieces.push_back(&p);
                std::vector<std::string> reads;
                std::string stores;
                names_of(p, reads, stores);
                if (!stores.empty()) b.stores.insert(stores);
                std::string word = first_word(p.text.c_str());
                // Calls are noted only for subroutines that have a body here. The later lookups
                // with by_name[x] rely on this: a name missing from the map would be inserted with
                // index 0 and stand for the wrong body.
                if (!p.condition && by_name.count(word) != 0 && !is_assignment(p.text.c_str())) b.calls.insert(word);
            }
        }
        // The subroutines each one reaches through its calls.
        for (Body& b : bodies) {
            std::unordered_set<std::string> reached;
            std::vector<std::string> todo(b.calls.begin(), b.calls.end());
            while (!todo.empty()) {
                std::string x = todo.back();
                todo.pop_back();
                // A name is expanded once, which ends the walk on cycles. The subroutine itself is
                // not put in at the start, so finding it in reached proves a way back: if a calls
                // b and b calls a, reached for a is b and a.
                if (!reached.insert(x).second) continue;
                for (const std::string& y : bodies[by_name[x]].calls) todo.push_back(y);
            }
            if (reached.count(b.name) == 0) continue;  // not recursive
            // What the calls that come back here store: the stores of every
            // subroutine on the way.
            std::unordered_set<std::string> stored_by_call;
            for (const std::string& x : reached)
                for (const std::string& v : bodies[by_name[x]].stores) stored_by_call.insert(v);
            // In order: a global stored, then a call that recurses, then
            // the global read before it is stored again.
            std::unordered_map<std::string, const Piece*> stored;  // global -> its last store
            std::unordered_map<std::string, const Piece*> spoilt;  // global -> the call after its store
            std::unordered_set<std::string> told;
            // Goes by the order of the text; loops and jumps are not followed. For t=n*2, then f
            // n-1, then print t inside @f n: the first stores t, the call spoils it, and the print
            // is reported.
            for (const Piece* p : b.pieces) {
                std::vector<std::string> reads;
                std::string stores;
                names_of(*p, reads, stores);
                // Reads are handled before this piece's own store, because in x=x+1 after the call
                // the right side still sees the inner call's x.
                for (const std::string& r : reads) {
                    auto it = spoilt.find(r);
                    if (it == spoilt.end() || told.count(r) != 0) continue;
                    // depth=depth+1 before the call and depth=depth-1 after
                    // it: every inner call leaves the value as it found it.
                    if (balanced(raised_[r], p, r)) continue;
                    // One report a name in each body, however often it is read afterwards.
                    told.insert(r);
                    size_t at = p->text.find(r.substr(0, r.find('[')));
                    if (at == std::string::npos) at = 0;
                    report(*p, at, at + r.size(), SHARED_IN_RECURSION,
                           r + " is stored before the call " + it->second->text + " and read after it, but every call of " +
                               b.name + " stores " + r +
                               " too: the read sees the inner call's value; keep the value in a spare parameter (@" +
                               b.name + " ...," + r + "), which each call saves and restores");
                }
                std::string word = first_word(p->text.c_str());
                // A call counts when its callee is this subroutine or can lead back to it. If a
                // calls itself and also b, and b never calls a, the call of b spoils nothing here.
                // The walk is the same as the one for reached, started at the callee.
                bool recursing = !p->condition && !is_assignment(p->text.c_str()) && by_name.count(word) != 0 &&
                                 (word == b.name || reached.count(word) != 0) &&
                                 (word == b.name || [&] {
                                     // a callee that comes back to this subroutine
                                     std::unordered_set<std::string> seen;
                                     std::vector<std::string> todo2{word};
                                     while (!todo2.empty()) {
                                         std::string x = todo2.back();
                                         todo2.pop_back();
                                         if (x == b.name) return true;
                                         if (!seen.insert(x).second) continue;
                                         for (const std::string& y : bodies[by_name[x]].calls) todo2.push_back(y);
                                     }
                                     return false;
                                 }());
                if (!stores.empty()) {
                    stored[stores] = p;
                    // After a new store the name holds this call's own value again, until the next
                    // recursing call.
                    spoilt.erase(stores);
                }
                if (recursing) {
                    for (const auto& [v, store] : stored) {
                        // Left out are the parameters, which each call saves and restores, and the
                        // result variables of subroutines, which a call is meant to change.
                        if (b.params.count(v) != 0 || v == b.name || by_name.count(v) != 0) continue;
                        if (stored_by_call.count(v) == 0) continue;
                        // emplace keeps the first call after the store when several follow, so the
                        // message names the one that spoilt the value first.
                        spoilt.emplace(v, p);
                        // Set together with the entry in spoilt, which is new for each body. So
                        // although this map lives on between bodies, a name found in spoilt has
                        // its store from the current body here.
                        raised_[v] = store;
                    }
                }
            }
        }
    }

    // The store before a call and the one after it that undo each other
    // (V=V+E, then V=V-E).
    std::unordered_map<std::string, const Piece*> raised_;
    static bool balanced(const Piece* before, const Piece* after, const std::string& v) {
        if (before == nullptr || before->condition || after->condition) return false;
        // Accepts an assignment to v whose right side starts with v and has at least one byte
        // after the operator. An array is known as a[] while its target reads a[1], so the names
        // differ and a store to an element is not taken as balanced.
        auto right = [&](const Piece* p, std::string& out) {
            const char* s = p->text.c_str();
            if (!is_assignment(s)) return false;
            size_t eq = assignment_equal(s);
            if (without_spaces(s, 0, eq) != v) return false;
            out = without_spaces(s, eq + 1, p->text.size());
            return out.size() > v.size() + 1 && out.compare(0, v.size(), v) == 0;
        };
        std::string a, b;
        if (!right(before, a) || !right(after, b)) return false;
        // The byte right after the name is the operator. For depth+1 and depth-1 these are + and
        // -, and the rest, 1, is the same on both sides, so the pair cancels out. Other operators
        // and differing amounts do not pass.
        char oa = a[v.size()], ob = b[v.size()];
        bool opposite = (oa == '+' && ob == '-') || (oa == '-' && ob == '+');
        return opposite && a.substr(v.size() + 1) == b.substr(v.size() + 1);
    }

    // Scratch space for the search for then in check_piece; nothing in it is kept from one piece
    // to the next.
    TextBuffer work_;
};

}  // namespace

// Appends to out and leaves what is there. The traps of the statements come in the order of the
// pieces; those of recursion follow in the order in which the unordered label map gives the
// subroutines, so a caller that needs the order of the text has to sort.
void find_traps(Interpreter& in, const std::vector<Piece>& pieces,
                const std::unordered_map<std::string, int32_t>& labels, std::vector<Trap>& out) {
    TrapFinder(in, labels, out).find(pieces);
}

}  // namespace rill
