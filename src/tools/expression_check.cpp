/*
 * Splits an expression into tokens, groups them once by the language's rules and once by the usual
 * ones, and tells whether the two groupings give different values. expression_tokens makes the
 * token list; LanguageReader and UsualReader each turn it into a Tree whose nodes point back into
 * that list by index, so the list must outlive the readers and stay unchanged. readings_differ
 * compares the two trees, evaluates both on sampled operand values and, when the results part,
 * writes each reading out with the parentheses that show it. expression_kinds uses only the
 * language's tree, to tell whether the result is a number, a string or either.
 */
#include "tools/expression_check.hpp"

#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "base/text.hpp"

namespace rill {

namespace {

// text has to be the operator as the language spells it: language_precedence decides by its first
// character and text_of writes it back into the reported reading.
void emit_operator(std::vector<ExprToken>& out, Operator op, const char* text, size_t from, size_t to) {
    ExprToken t;
    t.type = ExprToken::OPERATOR;
    t.op = op;
    t.text = text;
    t.from = from;
    t.to = to;
    out.push_back(std::move(t));
}

// The language's precedence of an operator token, by its first character.
int language_precedence(const ExprToken& t) {
    // % stands above * here but level with it in usual_precedence: 2*7%4 is 2*(7%4) = 6 for the
    // language and (2*7)%4 = 2 in the usual reading. The first character is enough because <= and
    // <> rank with <, and >= with >.
    switch (t.text[0]) {
        case '%': return 35;
        case '^': return 30;
        case '/': return 25;
        case '*': return 20;
        case '+':
        case '-': return 10;
        case '<':
        case '=':
        case '>': return 5;
        default: return 4;  // && and ||
    }
}

// The usual precedence: powers, then products, sums, comparisons, && and ||.
int usual_precedence(const ExprToken& t) {
    switch (t.op) {
        case Operator::Power: return 7;
        case Operator::Multiply:
        case Operator::Divide:
        case Operator::Modulo: return 6;
        case Operator::Add:
        case Operator::Subtract: return 5;
        case Operator::And: return 3;
        case Operator::Or: return 2;
        default: return 4;  // comparisons
    }
}

// A grouping: each node an operand (a token) or an operator with two
// operand nodes.
struct Node {
    int token;  // the operand's or the operator's token
    // Both are -1 for an operand and both are set for an operator; a left below 0 is the test for
    // an operand throughout.
    int left = -1, right = -1;
};

// Nodes name each other by index, so the vector may grow while a tree is built. Both readers add a
// node after its operands, so children have lower indices than their parent.
struct Tree {
    std::vector<Node> nodes;
    int root = -1;
};

// Compares shape, operators and operands of two trees that may come from different token lists. x
// and y must be valid nodes, so both trees must have been read successfully.
bool same_tree(const Tree& a, int x, const Tree& b, int y, const std::vector<ExprToken>& ta,
               const std::vector<ExprToken>& tb) {
    const Node& n = a.nodes[static_cast<size_t>(x)];
    const Node& m = b.nodes[static_cast<size_t>(y)];
    const ExprToken& s = ta[static_cast<size_t>(n.token)];
    const ExprToken& t = tb[static_cast<size_t>(m.token)];
    if (s.type != t.type) return false;
    // By id, not text: in a-a the two operands are different ones, and render copies tokens with
    // their ids, so an operand is still recognized in a rewritten list.
    if (s.type == ExprToken::OPERAND) return s.id == t.id;
    if (s.op != t.op) return false;
    return same_tree(a, n.left, b, m.left, ta, tb) && same_tree(a, n.right, b, m.right, ta, tb);
}

// The language's grouping: the conversion to postfix order, each bracket
// level with its own part of the operator stack (an operator of the same
// precedence as the top is pushed, so equal operators group to the right;
// one of lower precedence ends the whole level so far), then the postfix
// order read into a tree. False for what it cannot read.
class LanguageReader {
public:
    // A reader serves for one read: the postfix order is gathered in a member that is not cleared.
    explicit LanguageReader(const std::vector<ExprToken>& t) : t_(t) {}
    bool read(Tree& tree) {
        size_t pos = 0;
        level(pos);
        if (pos < t_.size()) return false;  // a ) that ends the conversion
        std::vector<int> stack;
        for (int k : postfix_) {
            const ExprToken& tok = t_[static_cast<size_t>(k)];
            if (tok.type == ExprToken::OPERAND) {
                tree.nodes.push_back({k});
                stack.push_back(static_cast<int>(tree.nodes.size()) - 1);
                continue;
            }
            // An operator without two values before it, as in "5-", makes the expression
            // unreadable.
            if (stack.size() < 2) return false;
            // The right operand was pushed last, so it comes off first; swapping the two would
            // turn a-b into b-a.
            int r = stack.back();
            stack.pop_back();
            int l = stack.back();
            stack.pop_back();
            tree.nodes.push_back({k, l, r});
            stack.push_back(static_cast<int>(tree.nodes.size()) - 1);
        }
        // An empty expression leaves nothing here, and operands with no operator between them
        // leave more than one.
        if (stack.size() != 1) return false;
        tree.root = stack[0];
        return true;
    }

private:
    const std::vector<ExprToken>& t_;
    std::vector<int> postfix_;

    // Appends one bracket level to postfix_, starting at pos, and stops on the ) that closes it or
    // at the end. The operator stack is local, so an operator inside brackets never pushes out one
    // from outside them.
    void level(size_t& pos) {
        std::vector<int> ops;
        for (; pos < t_.size(); pos++) {
            const ExprToken& tok = t_[pos];
            if (tok.type == ExprToken::OPERATOR) {
                if (!ops.empty()) {
                    int p = language_precedence(tok);
                    int q = language_precedence(t_[static_cast<size_t>(ops.back())]);
                    // Lower precedence empties the whole stack, not just the operators above it.
                    // In 1+2^3*4 the * (20) meets ^ (30) and sends out both ^ and +, giving
                    // (1+2^3)*4. In 5-3-1 the second - is equal, stays on top and is sent out
                    // first, giving 5-(3-1).
                    if (p < q) {
                        while (!ops.empty()) {
                            postfix_.push_back(ops.back());
                            ops.pop_back();
                        }
                    }
                }
                ops.push_back(static_cast<int>(pos));
            } else if (tok.type == ExprToken::OPEN) {
                pos++;
                level(pos);
                // The inner level stops on its ), which the loop's pos++ then steps over. Without
                // a ) the input has ended, and the bracket counts as closed there; UsualReader
                // refuses such input.
                if (pos >= t_.size()) break;
            } else if (tok.type == ExprToken::CLOSE) {
                break;
            } else {
                postfix_.push_back(static_cast<int>(pos));
            }
        }
        while (!ops.empty()) {
            postfix_.push_back(ops.back());
            ops.pop_back();
        }
    }
};

// The usual grouping, by precedence climbing.
class UsualReader {
public:
    // Also good for one read only, since pos_ is not set back.
    explicit UsualReader(const std::vector<ExprToken>& t) : t_(t) {}
    bool read(Tree& tree) {
        tree_ = &tree;
        int root = expression(0);
        // Tokens left over, such as a stray ) or a second operand in a row, mean that the
        // expression was not read whole.
        if (root < 0 || pos_ != t_.size()) return false;
        tree.root = root;
        return true;
    }

private:
    const std::vector<ExprToken>& t_;
    Tree* tree_ = nullptr;
    size_t pos_ = 0;

    // Reads an operand or a bracketed expression and returns its node, or -1 on failure.
    // Parentheses get no node of their own; they show only in the shape of the tree. Signs need no
    // case here, as expression_tokens makes them part of the operand.
    int primary() {
        if (pos_ >= t_.size()) return -1;
        const ExprToken& tok = t_[pos_];
        if (tok.type == ExprToken::OPEN) {
            pos_++;
            int inner = expression(0);
            if (inner < 0 || pos_ >= t_.size() || t_[pos_].type != ExprToken::CLOSE) return -1;
            pos_++;
            return inner;
        }
        if (tok.type != ExprToken::OPERAND) return -1;
        tree_->nodes.push_back({static_cast<int>(pos_)});
        pos_++;
        return static_cast<int>(tree_->nodes.size()) - 1;
    }

    // Reads operators of precedence least or higher and leaves a weaker one to the caller.
    int expression(int least) {
        int left = primary();
        if (left < 0) return -1;
        while (pos_ < t_.size() && t_[pos_].type == ExprToken::OPERATOR) {
            int p = usual_precedence(t_[pos_]);
            if (p < least) break;
            int op = static_cast<int>(pos_);
            pos_++;
            // Asking for p + 1 on the right groups equal operators to the left: in 5-3-1 the right
            // side of the first - stops at the second, giving (5-3)-1. Power asks for p, so 2^3^2
            // becomes 2^(3^2).
            int right = expression(t_[static_cast<size_t>(op)].op == Operator::Power ? p : p + 1);
            if (right < 0) return -1;
            tree_->nodes.push_back({op, left, right});
            left = static_cast<int>(tree_->nodes.size()) - 1;
        }
        return left;
    }
};

// Writes a tree back as tokens, with parentheses around the operator nodes
// marked in bracketed.
void render(const Tree& tree, int node, const std::vector<ExprToken>& t, const std::vector<uint8_t>& bracketed,
            std::vector<ExprToken>& out) {
    const Node& n = tree.nodes[static_cast<size_t>(node)];
    if (n.left < 0) {
        out.push_back(t[static_cast<size_t>(n.token)]);
        return;
    }
    bool b = bracketed[static_cast<size_t>(node)] != 0;
    if (b) {
        ExprToken open;
        open.type = ExprToken::OPEN;
        open.text = "(";
        out.push_back(open);
    }
    render(tree, n.left, t, bracketed, out);
    out.push_back(t[static_cast<size_t>(n.token)]);
    render(tree, n.right, t, bracketed, out);
    if (b) {
        ExprToken close;
        close.type = ExprToken::CLOSE;
        close.text = ")";
        out.push_back(close);
    }
}

std::string text_of(const std::vector<ExprToken>& tokens) {
    std::string s;
    for (const ExprToken& t : tokens) s += t.text;
    return s;
}

// The tree written with as few parentheses as a reader by the rules of
// Reader needs to group it the same way: every operator node bracketed,
// then each pair dropped that the reader does not need.
template <typename Reader>
std::string written_for(const Tree& tree, const std::vector<ExprToken>& t) {
    std::vector<uint8_t> bracketed(tree.nodes.size(), 0);
    // The root needs no pair around the whole expression. With all other operators bracketed, each
    // level holds a single operator, so either reader finds the same tree.
    for (size_t k = 0; k < tree.nodes.size(); k++)
        if (tree.nodes[k].left >= 0 && static_cast<int>(k) != tree.root) bracketed[k] = 1;
    for (size_t k = 0; k < tree.nodes.size(); k++) {
        if (bracketed[k] == 0) continue;
        // Tries the text without this pair and puts the pair back if the reader fails or groups
        // differently, so the marks kept so far always read back to the tree. For 5-(3-1) and
        // UsualReader, dropping the pair gives 5-3-1, read as (5-3)-1, so it stays.
        bracketed[k] = 0;
        std::vector<ExprToken> tokens;
        render(tree, tree.root, t, bracketed, tokens);
        Tree again;
        if (!Reader(tokens).read(again) || !same_tree(again, again.root, tree, tree.root, tokens, t)) bracketed[k] = 1;
    }
    std::vector<ExprToken> tokens;
    render(tree, tree.root, t, bracketed, tokens);
    return text_of(tokens);
}

// Values for the operands, drawn again for every trial.
class Samples {
public:
    // Sets v to the operand's value: literals give their own, anything else a drawn one. kinds
    // matters only at the first draw of a name in a trial.
    void value_of(const ExprToken& t, ValueKinds kinds, Variant& v) {
        char c = t.text[0];
        if ((c >= '0' && c <= '9') || c == '+' || c == '-') {
            v.set_number(read_decimal(t.text.c_str()));
            return;
        }
        if (c == '"') {
            size_t n = t.text.size();
            // A string value keeps its opening quote and loses the closing one, the form STRINGS
            // uses too: "ab" becomes the three bytes "ab without the last quote. A lone quote
            // stays as it is.
            if (n > 1 && t.text[n - 1] == '"') n--;
            v.set_string(t.text.c_str(), n);
            return;
        }
        // One name holds one value within a trial.
        auto it = drawn_.find(t.text);
        // The key is the operand's whole text, so x[1] and x[2] are drawn separately, while both
        // evaluators get the same value for x[1].
        if (it == drawn_.end()) it = drawn_.emplace(t.text, draw(kinds)).first;
        const Draw& d = it->second;
        if (d.string)
            v.set_string(STRINGS[d.index]);
        else
            v.set_number(NUMBERS[d.index]);
    }
    void next_trial() { drawn_.clear(); }

private:
    struct Draw {
        bool string;
        size_t index;
    };
    static constexpr double NUMBERS[] = {0, 1, 2, 3, -1, 0.5, 7, 10, 4, -3, 100, 5};
    static constexpr const char* STRINGS[] = {"\"", "\"a", "\"12", "\"x y", "\"3"};
    std::unordered_map<std::string, Draw> drawn_;
    // A fixed start makes the draws repeatable, so an expression is not reported on one check and
    // passed over on the next.
    uint32_t state_ = 12345;

    uint32_t random() {
        state_ = state_ * 1103515245u + 12345u;
        // The low bits of such a generator repeat after a short period, and draw takes remainders,
        // so they are dropped.
        return state_ >> 8;
    }
    Draw draw(ValueKinds kinds) {
        // EITHER gives a string for about one draw in three.
        bool string = kinds == ValueKinds::STRING || (kinds == ValueKinds::EITHER && random() % 3 == 0);
        size_t count = string ? sizeof STRINGS / sizeof STRINGS[0] : sizeof NUMBERS / sizeof NUMBERS[0];
        return {string, random() % count};
    }
};

// Computes a tree's value on the current samples. It keeps one Variant for each node visited and
// refers to the tokens, kinds_of and samples it was given, which must outlive it.
class Evaluator {
public:
    Evaluator(const std::vector<ExprToken>& t, const std::function<ValueKinds(const ExprToken&)>& kinds_of,
              Samples& samples)
        : t_(t), kinds_of_(kinds_of), samples_(samples) {}
    // The value of a node into slot k of the evaluator's own values.
    Variant& value(const Tree& tree, int node, size_t& next) {
        // Slots follow the order of visits: for a-b the operator takes 0, a takes 1 and b takes 2.
        // The caller starts next at 0, so every trial reuses the same slots.
        size_t k = next++;
        while (values_.size() <= k) values_.push_back(std::make_unique<Variant>());
        Variant& out = *values_[k];
        const Node& n = tree.nodes[static_cast<size_t>(node)];
        const ExprToken& tok = t_[static_cast<size_t>(n.token)];
        if (n.left < 0) {
            samples_.value_of(tok, kinds_of_(tok), out);
            return out;
        }
        Variant& l = value(tree, n.left, next);
        Variant& r = value(tree, n.right, next);
        apply_operator(tok.op, l, r, out);
        return out;
    }

private:
    const std::vector<ExprToken>& t_;
    const std::function<ValueKinds(const ExprToken&)>& kinds_of_;
    Samples& samples_;
    // Held by pointer so that references to out and l stay valid when evaluating the right operand
    // makes the vector grow.
    std::vector<std::unique_ptr<Variant>> values_;
};

// Numbers count as equal within a small tolerance, since regrouping a sum can change its last
// digits; strings must match byte for byte.
bool same_value(const Variant& a, const Variant& b) {
    if (a.kind != b.kind) return false;
    if (a.kind != KIND_NUMBER) return a.length == b.length && std::memcmp(a.text, b.text, a.length) == 0;
    if (std::isnan(a.number) || std::isnan(b.number)) return std::isnan(a.number) && std::isnan(b.number);
    // Has to come before the subtraction: two equal infinities would give NaN there and compare as
    // different.
    if (a.number == b.number) return true;
    // The tolerance is 1e-9 for values up to 1 and grows with larger ones: at 1000 it is 1e-6.
    double scale = std::fmax(1.0, std::fmax(std::fabs(a.number), std::fabs(b.number)));
    return std::fabs(a.number - b.number) <= 1e-9 * scale;
}

// Works out the kind from the tree without evaluating it. Only + can yield a string: one operand
// that is surely a string settles it, two numbers give a number, and a number with an EITHER stays
// EITHER.
ValueKinds kinds_of_node(const Tree& tree, int node, const std::vector<ExprToken>& t,
                         const std::function<ValueKinds(const ExprToken&)>& kinds_of) {
    const Node& n = tree.nodes[static_cast<size_t>(node)];
    const ExprToken& tok = t[static_cast<size_t>(n.token)];
    if (n.left < 0) return kinds_of(tok);
    if (tok.op != Operator::Add) return ValueKinds::NUMBER;
    ValueKinds l = kinds_of_node(tree, n.left, t, kinds_of), r = kinds_of_node(tree, n.right, t, kinds_of);
    if (l == ValueKinds::NUMBER && r == ValueKinds::NUMBER) return ValueKinds::NUMBER;
    if (l == ValueKinds::STRING || r == ValueKinds::STRING) return ValueKinds::STRING;
    return ValueKinds::EITHER;
}

}  // namespace

// Tokenizes the bytes of s from from up to, not including, to. Bytes gather in cur until an
// operator or parenthesis flushes them as one operand; nothing is rejected here, the readers
// refuse what makes no sense.
std::vector<ExprToken> expression_tokens(const char* s, size_t from, size_t to) {
    std::vector<ExprToken> out;
    ExprToken cur;
    bool open = false;  // cur holds bytes
    // True where an operand should start: at the beginning, after an operator and after (. There +
    // or - is a sign, so 3--2 becomes 3, - and -2, while the - in (a)-2 subtracts.
    bool expect = true;
    int ids = 0;
    // Ends the current operand, if there is one, and numbers it in order of appearance; same_tree
    // relies on these ids being distinct.
    auto flush = [&]() {
        if (open) {
            cur.type = ExprToken::OPERAND;
            cur.id = ids++;
            out.push_back(cur);
        }
        cur = ExprToken{};
        open = false;
    };
    // from and to span the source, skipped spaces included, so to - from can exceed the text's
    // length: "a b" gives the text ab with a span of 3.
    auto append = [&](size_t p, char c) {
        if (!open) {
            cur.from = p;
            open = true;
        }
        cur.text += c;
        cur.to = p + 1;
    };
    for (size_t p = from; p < to; p++) {
        char c = s[p];
        if (c == ' ') continue;  // the run removes spaces outside quotes
        if (c == '"') {
            append(p, c);
            for (p++; p < to; p++) {
                append(p, s[p]);
                if (s[p] == '"') break;
                // Takes the byte after a backslash or a lead byte along unseen. Otherwise an
                // escaped quote would end the string early, and a two-byte character whose second
                // byte is a backslash would hide the closing quote.
                if ((s[p] == '\\' || is_lead_byte(s[p])) && p + 1 < to) {
                    p++;
                    append(p, s[p]);
                }
            }
            expect = false;
            continue;
        }
        // An index belongs to its operand, so the + in a[i+1] splits nothing. Spaces are dropped
        // except inside quotes, which makes a[ 1 ] and a[1] the same name for Samples.
        if (c == '[') {
            append(p, c);
            bool quoted = false;
            for (p++; p < to; p++) {
                if (s[p] == ' ' && !quoted) continue;
                if (s[p] == '"') quoted = !quoted;
                append(p, s[p]);
                if (s[p] == ']') break;
            }
            expect = false;
            continue;
        }
        // 0 at the end of the range, so a two-character operator is never completed by a byte
        // beyond to.
        char n = p + 1 < to ? s[p + 1] : 0;
        switch (c) {
            case '+':
            case '-':
                if (expect) {
                    flush();
                    append(p, c);
                    expect = false;
                    continue;
                }
                flush();
                emit_operator(out, c == '+' ? Operator::Add : Operator::Subtract, c == '+' ? "+" : "-", p, p + 1);
                expect = true;
                continue;
            case '*': flush(); emit_operator(out, Operator::Multiply, "*", p, p + 1); expect = true; continue;
            case '/': flush(); emit_operator(out, Operator::Divide, "/", p, p + 1); expect = true; continue;
            case '^': flush(); emit_operator(out, Operator::Power, "^", p, p + 1); expect = true; continue;
            case '%': flush(); emit_operator(out, Operator::Modulo, "%", p, p + 1); expect = true; continue;
            case '(': {
                flush();
                ExprToken t;
                t.type = ExprToken::OPEN;
                t.text = "(";
                t.from = p;
                t.to = p + 1;
                out.push_back(t);
                expect = true;
                continue;
            }
            case ')': {
                flush();
                ExprToken t;
                t.type = ExprToken::CLOSE;
                t.text = ")";
                t.from = p;
                t.to = p + 1;
                out.push_back(t);
                expect = false;
                continue;
            }
            case '=':
                flush();
                if (n == '=') {
                    emit_operator(out, Operator::Equal, "==", p, p + 2);
                    p++;
                }
                // a=1 thus leaves two operands with no operator between them, which both readers
                // refuse.
                expect = true;  // a lone '=' is skipped (the run reports it)
                continue;
            case '<':
                flush();
                if (n == '=') {
                    emit_operator(out, Operator::LessEqual, "<=", p, p + 2);
                    p++;
                } else if (n == '>') {
                    emit_operator(out, Operator::NotEqual, "<>", p, p + 2);
                    p++;
                } else {
                    emit_operator(out, Operator::Less, "<", p, p + 1);
                }
                expect = true;
                continue;
            case '>':
                flush();
                if (n == '=') {
                    emit_operator(out, Operator::GreaterEqual, ">=", p, p + 2);
                    p++;
                } else {
                    emit_operator(out, Operator::Greater, ">", p, p + 1);
                }
                expect = true;
                continue;
            case '&':
            case '|':
                // A single & or | is no operator and falls through to become part of the operand.
                if (n == c) {
                    flush();
                    emit_operator(out, c == '&' ? Operator::And : Operator::Or, c == '&' ? "&&" : "||", p, p + 2);
                    p++;
                    expect = true;
                    continue;
                }
                break;
            default: break;
        }
        append(p, c);
        expect = false;
    }
    flush();
    return out;
}

// Fills out only when it returns true. Expressions that either reader cannot read, and differences
// that no trial brings to light, count as not differing.
bool readings_differ(const std::vector<ExprToken>& tokens, const std::function<ValueKinds(const ExprToken&)>& kinds_of,
                     Readings& out) {
    Tree language, usual;
    if (!LanguageReader(tokens).read(language) || !UsualReader(tokens).read(usual)) return false;
    // The same grouping cannot give different values, so the trials are skipped.
    if (same_tree(language, language.root, usual, usual.root, tokens, tokens)) return false;
    Samples samples;
    // Two evaluators, because both results must exist side by side for the comparison; they share
    // samples so that a name has one value in both.
    Evaluator a(tokens, kinds_of, samples), b(tokens, kinds_of, samples);
    bool differ = false;
    // Different trees often agree in value: a+b+c with numbers groups differently but passes all
    // 64 trials and is not reported. 5-3-1 gives 3 against 1 and stops at the first.
    for (int trial = 0; trial < 64 && !differ; trial++) {
        samples.next_trial();
        size_t na = 0, nb = 0;
        differ = !same_value(a.value(language, language.root, na), b.value(usual, usual.root, nb));
    }
    if (!differ) return false;
    // Each reading is written for the reader who would get it wrong: for 5-3-1 the language's
    // becomes 5-(3-1) and the usual one (5-3)-1.
    out.language = written_for<UsualReader>(language, tokens);
    out.usual = written_for<LanguageReader>(usual, tokens);
    return true;
}

ValueKinds expression_kinds(const std::vector<ExprToken>& tokens,
                            const std::function<ValueKinds(const ExprToken&)>& kinds_of) {
    Tree language;
    // What cannot be read could be anything, so neither kind is ruled out.
    if (!LanguageReader(tokens).read(language)) return ValueKinds::EITHER;
    return kinds_of_node(language, language.root, tokens, kinds_of);
}

}  // namespace rill
