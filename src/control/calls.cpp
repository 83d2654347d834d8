// Subroutine calls: a line whose first word names a subroutine. Arguments
// are evaluated into the variables named by 0xFF bytes, the parameters and
// the result variable are saved on the scope stack, and a frame on the call
// stack leads back to the line after the call.
#include <cmath>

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

// Builds "\xFF" [k] "=" field into buf.
void argument_text(char* buf, int k, const char* field) {
    size_t n = 0;
    buf[n++] = static_cast<char>(0xFF);
    if (k > 0) buf[n++] = static_cast<char>(k);
    buf[n++] = '=';
    buf[n] = 0;
    append_text(buf, n, field);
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

void drop_frame_start(Interpreter& in) {
    in.call_stack.pop_back();
    in.call_stack.pop_back();
}
}  // namespace

int handle_call(Interpreter& in, LineHalf& h) {
    char* line = h.line;
    size_t len = std::strlen(line);
    if (!(*h.flags & FLAG_CHECKED) && len > 0 && line[len - 1] == ':') return NOT_MINE;
    // 2. The return position and the caller's @this.
    in.call_stack.push_back(in.pc);
    in.call_stack.push_back(static_cast<int32_t>(std::trunc(in.vars.get_number("@this"))));
    // 3. The head and its rewritten name.
    char* args = split_head(line);
    char* name = in.work_d.data;
    name[0] = '@';
    rewrite_indexes(in, name + 1, line);
    // 4. The arguments, evaluated in the caller's context.
    remove_spaces(args);
    in.vars.set_number("#", 0);
    int count = 0;
    bool too_many = false;
    char* field = split_fields(in.splitter, args, ',');
    // Each field is evaluated from a copy, since evaluation reuses the
    // splitter's buffers only through the text given to it.
    TextBuffer& text = in.work_c;
    while (field != nullptr) {
        if (count >= MAX_CALL_ARGUMENTS) {
            too_many = true;
            break;
        }
        FieldSplitter saved = in.splitter;
        if (count == 0) {
            TextBuffer& hash = in.work_b;
            hash.data[0] = STRING_MARK;
            rewrite_indexes(in, hash.data + 1, field);
            in.vars.set_string("#", hash.data);
            argument_text(text.data, 0, field);
            evaluate_with_bit(in, text.data, *h.flags, FLAG_SIMPLE_1);
        } else {
            argument_text(text.data, count, field);
            if (*h.flags & FLAG_SIMPLE_2)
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
    if (too_many || e == nullptr || e->kind != KIND_NUMBER) {
        drop_frame_start(in);
        if (!in.error_flag) raise_error(in, "ERR  \"func\"");
        return NOT_MINE;
    }
    // 6. The head position must be followed by at least one line.
    double x = *e->number;
    double d = std::trunc(x);
    if (!(x > 0) || d + 2 > static_cast<double>(in.lines.size())) {
        drop_frame_start(in);
        raise_error(in, "ERR  \"func not adder\"");
        return ACCEPTED;
    }
    int32_t head = static_cast<int32_t>(d);
    // The parameter list of the head line.
    char* params = in.work_a.data;
    copy_text(params, in.lines.text(head));
    char* plist = split_head(params);
    remove_spaces(plist);
    char* names[MAX_CALL_ARGUMENTS + 1];
    int n = 0;
    for (char* p = split_fields(in.splitter, plist, ','); p != nullptr; p = next_field(in.splitter)) {
        if (n == MAX_CALL_ARGUMENTS) {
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
    char argname[3] = {static_cast<char>(0xFF), 0, 0};
    for (int i = 0; i < n; i++) {
        in.scopes.save_variable(in.vars, names[i]);
        if (i < count) {
            argname[1] = static_cast<char>(i);
            if (i == 0) argname[1] = 0;
            in.vars.copy_variable(names[i], argname);
        } else {
            in.vars.set_number(names[i], 0);
        }
    }
    // 9.-10. The frame's parameter count; continue at the first body line.
    in.call_stack.push_back(n);
    in.pc = head + 1;
    in.vars.set_number("@this", head);
    *h.flags |= FLAG_CHECKED;
    return ACCEPTED;
}

}  // namespace rill
