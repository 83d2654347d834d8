// Subroutine calls: a line whose first word names a subroutine. Arguments
// are evaluated into the variables named by 0xFF bytes, the parameters and
// the result variable are saved on the scope stack, and a frame on the call
// stack leads back to the line after the call.
#include <cmath>
#include <string>
#include "base/numbers.hpp"

#include "core/handlers.hpp"
#include "core/interpreter.hpp"
#include "expr/expression.hpp"

namespace rill {

// Arguments and parameters beyond this count cannot be named by the one
// byte after 0xFF without colliding with the '=' of the evaluated text.
constexpr int MAX_CALL_ARGUMENTS = 61;

namespace {
// The first word of text with the contents of every bracketed index
// removed: f[i] becomes f[].
void head_without_keys(char* out, const char* text) {
    size_t w = 0;
    const char* p = text;
    while (*p != 0 && *p != ' ' && w < static_cast<size_t>(MAX_TEXT)) {
        if (*p == '[') {
            out[w++] = '[';
            p++;
            while (*p != 0 && *p != ']') {
                if (*p == '"' && p[-1] != '\\') {
                    p++;
                    while (*p != 0 && *p != '"') {
                        if ((*p == '\\' || is_lead_byte(*p)) && p[1] != 0) p++;
                        p++;
                    }
                    if (*p == 0) break;
                }
                p++;
            }
            if (*p == ']' && w < static_cast<size_t>(MAX_TEXT)) {
                out[w++] = ']';
                p++;
            }
            continue;
        }
        out[w++] = *p++;
    }
    out[w] = 0;
}

// Ends a name at its first '[' outside quoted sections.
void cut_at_first_bracket(char* name) {
    for (char* p = name; *p != 0; p++) {
        if (*p == '"') {
            p++;
            while (*p != 0 && *p != '"') {
                if ((*p == '\\' || is_lead_byte(*p)) && p[1] != 0) p++;
                p++;
            }
            if (*p == 0) return;
        } else if (*p == '[') {
            *p = 0;
            return;
        }
    }
}

// Builds "\xFF" [k] "=" field into buf.
void argument_text(char* buf, int k, const char* field) {
    size_t n = 0;
    buf[n++] = static_cast<char>(0xFF);
    if (k > 0) buf[n++] = static_cast<char>(k);
    buf[n++] = '=';
    buf[n] = 0;
    append_text(buf, n, field);
}

// The name of argument variable k.
void argument_name(char* buf, int k) {
    buf[0] = static_cast<char>(0xFF);
    buf[1] = static_cast<char>(k);
    buf[2] = 0;
}

void drop_frame_start(Interpreter& in) {
    in.call_stack.pop_back();
    in.call_stack.pop_back();
}

// The position of the head line from the subroutine's variable e. On a
// failure the frame begun is dropped, the error raised, and the handler's
// result returned (NOT_MINE: no such subroutine; ACCEPTED: a position that
// is no line); -1 when the call goes on.
int head_position(Interpreter& in, const VariableEntry* e, int32_t& head) {
    if (e == nullptr || e->kind != KIND_NUMBER) {
        drop_frame_start(in);
        if (!in.error_flag) raise_error(in, "ERR  \"func\"");
        return NOT_MINE;
    }
    double x = *e->number;
    double d = truncate_toward_zero(x);
    if (!(x > 0) || d + 2 > static_cast<double>(in.lines.size())) {
        drop_frame_start(in);
        raise_error(in, "ERR  \"func not adder\"");
        return ACCEPTED;
    }
    head = static_cast<int32_t>(d);
    return -1;
}

// A call beyond the depth limit is refused: the frame begun is dropped, an
// error naming the subroutine (head, with its '@') is raised, and the run
// ends as a failure once the line is done, whatever system.err.exit holds.
// True when the call is refused.
bool refuse_too_deep(Interpreter& in, const char* head) {
    // The two entries this call pushed are no frame yet.
    size_t active = (in.call_stack.size() - 2) / 3;
    if (active < static_cast<size_t>(in.call_depth_limit)) return false;
    drop_frame_start(in);
    std::string message = "ERR \"";
    message += head;
    message += "\": the call depth limit (";
    message += std::to_string(in.call_depth_limit);
    message += ") is reached";
    raise_error(in, message.c_str());
    stop_run_failed(in);
    return true;
}

// The caller's @this, truncated toward zero.
int32_t current_this(Interpreter& in) {
    VariableEntry* e = in.this_entry();
    double v = (e != nullptr && e->kind == KIND_NUMBER) ? *e->number : in.vars.get_number("@this");
    return static_cast<int32_t>(truncate_toward_zero(v));
}

// True for the argument whose name byte is the double quote (k = 34). It is
// always evaluated in full: the single-operand store rewrites the indexes of
// its whole text, name included, and the quote in the name would open a
// quoted section that hides the indexes of the value.
bool quote_named(int k) { return k == '"'; }

// An entry remembered in a slot, found again while it is missing.
VariableEntry* remembered(Interpreter& in, VariableEntry*& slot, const char* name, size_t len) {
    if (slot == nullptr) slot = in.vars.find(name, len);
    return slot;
}

// Reads the parameter names of the head line at position head into aux.
void read_parameters(Interpreter& in, LineAux& a, int32_t head) {
    char* params = in.scan_line.data;
    copy_text(params, in.lines.text(head));
    char* plist = split_head(params);
    remove_spaces(plist);
    a.names.clear();
    for (char* p = split_fields(in.splitter, plist, ','); p != nullptr; p = next_field(in.splitter))
        a.names.emplace_back(p);
    in.splitter.position = nullptr;
    a.name_entries.assign(a.names.size(), nullptr);
    a.position = head;
}

// The call of a line seen before: the head, the argument texts and the
// parameter list are taken from what the first call derived.
int call_again(Interpreter& in, LineHalf& h, LineAux& a) {
    in.call_stack.push_back(in.pc);
    in.call_stack.push_back(current_this(in));
    h.line[a.length] = 0;  // the working copy keeps only the head, as a first call leaves it
    const int count = a.count;
    VariableEntry* hash = remembered(in, a.entries[0], "#", 1);
    // "#" holds the first argument's text before any argument is evaluated
    // (the number 0 when there is none).
    if (count > 0) {
        const std::string& t = a.texts[static_cast<size_t>(count)];
        VariableTable::store_string(hash, t.c_str(), t.size());
    } else {
        VariableTable::store_number(hash, 0);
    }
    char* buf = in.eval_text.data;
    for (int k = 0; k < count; k++) {
        if (k == 0) {
            evaluate_prebuilt_with_bit(in, a, 0, buf, *h.flags, FLAG_SIMPLE_1);
        } else if ((*h.flags & FLAG_SIMPLE_2) && !quote_named(k)) {
            assign_prebuilt(in, a, k, false);
        } else if (evaluate_prebuilt(in, a, k, buf, false) != 0) {
            *h.flags |= FLAG_CALL_MIXED;
        }
    }
    if (!(*h.flags & FLAG_CALL_MIXED)) *h.flags |= FLAG_SIMPLE_2;
    const std::string& head_name = a.texts.back();
    VariableEntry* e = remembered(in, a.entries[1], head_name.c_str(), head_name.size());
    int32_t head;
    if (int failed = head_position(in, e, head); failed >= 0) return failed;
    if (refuse_too_deep(in, head_name.c_str())) return ACCEPTED;
    if (head != a.position) read_parameters(in, a, head);
    const int n = static_cast<int>(a.names.size());
    if (n > MAX_CALL_ARGUMENTS) {
        drop_frame_start(in);
        if (!in.error_flag) raise_error(in, "ERR  \"func\"");
        return NOT_MINE;
    }
    // The result variable: the head's name without its '@'.
    const char* result = head_name.c_str() + 1;
    size_t result_len = head_name.size() - 1;
    in.scopes.save_entry(result, result_len, remembered(in, a.entries[2], result, result_len));
    char argname[3];
    for (int i = 0; i < n; i++) {
        const std::string& name = a.names[static_cast<size_t>(i)];
        VariableEntry*& pe = a.name_entries[static_cast<size_t>(i)];
        in.scopes.save_entry(name.c_str(), name.size(), remembered(in, pe, name.c_str(), name.size()));
        if (i < count) {
            argument_name(argname, i);
            size_t alen = i == 0 ? 1 : 2;
            VariableEntry* src = remembered(in, a.entries[3 + static_cast<size_t>(i)], argname, alen);
            if (pe == nullptr || src == nullptr) {
                in.vars.copy_variable(name.c_str(), i == 0 ? "\xFF" : argname);
                pe = in.vars.find(name.c_str(), name.size());
            } else if (src->kind == KIND_NUMBER) {
                VariableTable::store_number(pe, *src->number);
            } else if (src != pe) {
                VariableTable::store_string(pe, src->text, src->text_length);
            }
        } else if (pe != nullptr) {
            VariableTable::store_number(pe, 0);
        } else {
            in.vars.set_number(name.c_str(), name.size(), 0);
            pe = in.vars.find(name.c_str(), name.size());
        }
    }
    in.call_stack.push_back(n);
    in.pc = head + 1;
    VariableTable::store_number(in.this_entry(), head);
    *h.flags |= FLAG_CHECKED;
    return ACCEPTED;
}
}  // namespace

int handle_call(Interpreter& in, LineHalf& h) {
    char* line = h.line;
    LineAux* known = known_aux(h, CODE_CALL);
    if (known != nullptr && in.this_entry() != nullptr) {
        allow_fast(h, FAST_CALL);
        return call_again(in, h, *known);
    }
    size_t len = std::strlen(line);
    if (!(*h.flags & FLAG_CHECKED) && len > 0 && line[len - 1] == ':') return NOT_MINE;
    // 2. The return position and the caller's @this.
    in.call_stack.push_back(in.pc);
    in.call_stack.push_back(current_this(in));
    // 3. The head and its rewritten name.
    char* args = split_head(line);
    size_t head_len = std::strlen(line);
    bool plain_head = std::strchr(line, '[') == nullptr;
    char* name = in.name_text.data;
    name[0] = '@';
    rewrite_indexes(in, name + 1, line);
    // 4. The arguments, evaluated in the caller's context.
    remove_spaces(args);
    in.vars.set_number("#", 0);
    int count = 0;
    bool too_many = false;
    std::vector<std::string> texts;  // the argument texts, for later calls
    std::string first_hash;
    char* field = split_fields(in.splitter, args, ',');
    TextBuffer& text = in.eval_text;
    while (field != nullptr) {
        if (count >= MAX_CALL_ARGUMENTS) {
            too_many = true;
            break;
        }
        FieldSplitter saved = in.splitter;
        if (count == 0) {
            if (std::strchr(field, '[') != nullptr) plain_head = false;
            TextBuffer& hash = in.value_text;
            hash.data[0] = STRING_MARK;
            rewrite_indexes(in, hash.data + 1, field);
            in.vars.set_string("#", hash.data);
            first_hash = hash.data;
            argument_text(text.data, 0, field);
            texts.emplace_back(text.data);
            evaluate_with_bit(in, text.data, *h.flags, FLAG_SIMPLE_1);
        } else {
            argument_text(text.data, count, field);
            texts.emplace_back(text.data);
            if ((*h.flags & FLAG_SIMPLE_2) && !quote_named(count))
                assign_simple(in, text.data, false);
            else if (evaluate_assignment(in, text.data, false) != 0)
                *h.flags |= FLAG_CALL_MIXED;
        }
        count++;
        in.splitter = saved;
        field = next_field(in.splitter);
    }
    if (!(*h.flags & FLAG_CALL_MIXED)) *h.flags |= FLAG_SIMPLE_2;
    // 5. The subroutine: "@head", else the generic "@head[]".
    VariableEntry* e = in.vars.find(name);
    if (e == nullptr) {
        head_without_keys(name + 1, line);
        e = in.vars.find(name);
    }
    if (too_many) e = nullptr;
    // 6. The head position must be followed by at least one line.
    int32_t head;
    if (int failed = head_position(in, e, head); failed >= 0) return failed;
    if (refuse_too_deep(in, name)) return ACCEPTED;
    // The parameter list of the head line.
    char* params = in.scan_line.data;
    copy_text(params, in.lines.text(head));
    char* plist = split_head(params);
    remove_spaces(plist);
    char* names[MAX_CALL_ARGUMENTS + 1];
    int n = 0;
    for (char* p = split_fields(in.splitter, plist, ','); p != nullptr; p = next_field(in.splitter)) {
        if (n == MAX_CALL_ARGUMENTS) {
            in.splitter.position = nullptr;
            drop_frame_start(in);
            if (!in.error_flag) raise_error(in, "ERR  \"func\"");
            return NOT_MINE;
        }
        names[n++] = p;
    }
    // 7. The result variable: the name up to its first '[' outside quotes.
    char* result = name + 1;
    cut_at_first_bracket(result);
    in.scopes.save_variable(in.vars, result);
    // 8. Bind the parameters.
    char argname[3];
    for (int i = 0; i < n; i++) {
        in.scopes.save_variable(in.vars, names[i]);
        if (i < count) {
            argument_name(argname, i);
            in.vars.copy_variable(names[i], i == 0 ? "\xFF" : argname);
        } else {
            in.vars.set_number(names[i], 0);
        }
    }
    // 9.-10. The frame's parameter count; continue at the first body line.
    in.call_stack.push_back(n);
    in.pc = head + 1;
    in.vars.set_number("@this", head);
    *h.flags |= FLAG_CHECKED;
    // Later calls from this line reuse what was derived here.
    if (plain_head && head_len < static_cast<size_t>(MAX_TEXT)) {
        LineAux& a = aux_of(h, CODE_CALL);
        a.size_for(static_cast<size_t>(count) + 2, 3 + static_cast<size_t>(count));
        for (int k = 0; k < count; k++) a.texts[static_cast<size_t>(k)] = texts[static_cast<size_t>(k)];
        a.texts[static_cast<size_t>(count)] = first_hash;
        a.texts[static_cast<size_t>(count) + 1] = std::string("@") + result;
        a.count = count;
        a.length = static_cast<uint32_t>(head_len);
        a.position = 0;  // parameters are read on the next call
        a.ready = true;
    }
    return ACCEPTED;
}

}  // namespace rill
