// Subroutine calls: a line whose first word names a subroutine. Arguments
// are evaluated into the variables named by 0xFF bytes, the parameters and
// the result variable are saved on the scope stack, and a frame on the call
// stack leads back to the line after the call.
#include <cmath>
#include <cstdint>
#include <string>
#include "base/numbers.hpp"

#include "fast/settled_call.hpp"
#include "fast/settled_operation.hpp"
#include "state/handlers.hpp"
#include "state/interpreter.hpp"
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

// The frame a call pushes before its arguments, dropped when the call
// fails.
void drop_frame_start(Interpreter& in) { in.call_stack.pop_back(); }

// The position of the head line from the subroutine's variable e. On a
// failure the frame begun is dropped, the error raised, and the handler's
// result returned (NOT_MINE: no such subroutine; ACCEPTED: a position that
// is no line); -1 when the call goes on. cause: what a missing subroutine
// is reported for.
int head_position(Interpreter& in, const VariableEntry* e, int32_t& head, ErrorCause cause) {
    if (e == nullptr || e->kind != KIND_NUMBER) {
        drop_frame_start(in);
        if (!in.error_flag) raise_error(in, "ERR  \"func\"", cause);
        return NOT_MINE;
    }
    double x = e->cell;
    double d = truncate_toward_zero(x);
    if (!(x > 0) || d + 2 > static_cast<double>(in.lines.size())) {
        drop_frame_start(in);
        raise_error(in, "ERR  \"func not adder\"");
        return ACCEPTED;
    }
    head = static_cast<int32_t>(d);
    return -1;
}

// A call beyond the depth limit, or one that would make the active calls
// hold more memory than their limit, is refused: an error naming the
// subroutine (head, with its '@') and the limit is raised, and the run
// ends as a failure once the line is done, whatever system.err.exit holds.
// A call through this names the subroutine it reaches: the first word of
// the head line at position.
[[gnu::noinline, gnu::cold]] void refuse_call(Interpreter& in, const char* head, int32_t position,
                                              bool memory = false) {
    std::string name = head;
    if (name == "@this" && position > 0 && position < in.lines.size()) {
        name = in.lines.text(position);
        name = name.substr(0, name.find(' '));
    }
    std::string message = "ERR \"";
    message += name;
    if (memory) {
        message += "\": the call memory limit (";
        message += std::to_string(in.call_memory_limit);
        message += " bytes) is reached";
    } else {
        message += "\": the call depth limit (";
        message += std::to_string(in.call_depth_limit);
        message += ") is reached";
    }
    raise_error(in, message.c_str());
    stop_run_failed(in);
}
inline bool refuse_too_deep(Interpreter& in, const char* head, int32_t position) {
    // The frame this call pushed is not active yet: the active calls are
    // fewer than the limit (at least 1).
    if (in.call_stack.size() - 1 < static_cast<size_t>(in.call_depth_limit)) return false;
    drop_frame_start(in);
    refuse_call(in, head, position);
    return true;
}

// A call beyond the memory limit has made its saves: they are undone (the
// parameters and the result variable get back the values they had, one
// that did not exist is left as the number 0) and the call is refused.
[[gnu::noinline, gnu::cold]] void refuse_for_memory(Interpreter& in, size_t n, const char* head,
                                                    int32_t position) {
    in.scopes.restore_variables(in.vars, static_cast<int32_t>(n + 1));
    refuse_call(in, head, position, true);
}

// A call that has saved its result variable and its n parameters into the
// top n + 1 slots, texts bytes of texts and names among them (its frame
// pushed or not): true when the active calls stay within the memory limit
// with it, else it is refused and the run ends as for the depth limit.
inline bool memory_allows(Interpreter& in, size_t n, bool pushed, uint32_t texts, const char* head,
                          int32_t position) {
    if (call_memory(in) + texts + (pushed ? 0 : sizeof(CallFrame)) <= in.call_memory_limit) [[likely]]
        return true;
    refuse_for_memory(in, n, head, position);
    return false;
}

// The caller's @this, truncated toward zero, and beyond the range of
// int32_t (or not a number) the lowest int32_t, as the processor's own
// conversion has always made it (e: its entry, nullptr when it is missing).
inline int32_t current_this(Interpreter& in, const VariableEntry* e) {
    return truncate_to_int32((e != nullptr && e->kind == KIND_NUMBER) ? e->cell
                                                                       : in.vars.get_number("@this"));
}
int32_t current_this(Interpreter& in) { return current_this(in, in.this_entry()); }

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

// Reads the parameter names of the head line at position head.
void read_parameters(Interpreter& in, CallRecord& r, int32_t head) {
    char* params = in.scan_line.data;
    copy_text(params, in.lines.text(head));
    char* plist = split_head(params);
    remove_spaces(plist);
    r.parameters.clear();
    for (char* p = split_fields(in.splitter, plist, ','); p != nullptr; p = next_field(in.splitter))
        r.parameters.emplace_back(p);
    in.splitter.position = nullptr;
    r.parameter_entries.assign(r.parameters.size(), nullptr);
    r.parameters_of = head;
}

// Builds the record of a call line from the working copy (which keeps only
// the head, as the call leaves it).
void build_call(Interpreter& in, LineHalf& h, CallRecord& r) {
    char* line = h.line;
    char* args = split_head(line);
    r.head_length = static_cast<uint32_t>(std::strlen(line));
    r.plain = std::strchr(line, '[') == nullptr;
    remove_spaces(args);
    char* text = in.eval_text.data;
    int count = 0;
    for (char* field = split_fields(in.splitter, args, ','); field != nullptr;
         field = next_field(in.splitter)) {
        if (count == 0) {
            r.first_field = field;
            if (std::strchr(field, '[') != nullptr) r.plain = false;
        }
        if (count < MAX_CALL_ARGUMENTS) {
            argument_text(text, count, field);
            r.arguments.emplace_back().text = text;
        }
        count++;
    }
    in.splitter.position = nullptr;
    r.fields = count;
    r.argument_entries.assign(r.arguments.size(), nullptr);
    if (r.plain) {
        // Without an index the rewriting evaluates nothing: the names are
        // made once.
        char* name = in.name_text.data;
        name[0] = '@';
        rewrite_indexes(in, name + 1, line);
        r.head = name;
        name[0] = STRING_MARK;
        rewrite_indexes(in, name + 1, r.first_field.c_str());
        r.hash_text = name;
        if (r.hash_text.size() < VariableTable::PADDED)
            std::memcpy(r.hash_padded, r.hash_text.c_str(), r.hash_text.size());
    } else {
        r.head = line;
    }
}
// The run goes on at the first body line, with @this the head's position.
inline int go_to_body(Interpreter& in, LineHalf& h, int32_t head) {
    in.pc = head + 1;
    if (VariableEntry* t = in.this_entry())
        VariableTable::store_number(t, head);
    else
        in.vars.set_number("@this", head);
    *h.flags |= FLAG_CHECKED;
    return ACCEPTED;
}
// The same with the frame's parameter count set.
inline int enter_body(Interpreter& in, LineHalf& h, int32_t head, int n) {
    in.call_stack.back().saved = n;
    return go_to_body(in, h, head);
}

// After a plain call that found the subroutine at head_value: the call is
// bound when every entry it names exists (and so stays where it is).
void bind_call(CallRecord& r, int count, double head_value) {
    r.bound_head = 0;
    r.settled = false;
    r.settled_call = r.argument_entries.size() == 1 && r.hash_text.size() < VariableTable::PADDED;
    r.hash_words = static_cast<uint32_t>((r.hash_text.size() & ~static_cast<size_t>(7)) + 8);
    if (r.hash_entry == nullptr || r.head_entry == nullptr || r.result_entry == nullptr) return;
    r.bindings.clear();
    for (size_t i = 0; i < r.parameters.size(); i++) {
        VariableEntry* source = nullptr;
        if (static_cast<int>(i) < count) {
            source = r.argument_entries[i];
            if (source == nullptr) return;
        }
        VariableEntry* parameter = r.parameter_entries[i];
        if (parameter == nullptr) return;
        r.bindings.push_back({parameter, source});
    }
    r.frame_bytes = sizeof(CallFrame) + (r.bindings.size() + 1) * sizeof(SavedVariable);
    r.bound_head = head_value;
    r.head_stores = stores_stamp(*r.head_entry);
}

}  // namespace

namespace {
// The arguments in the caller's context, from left to right, into the
// argument variables; the flag bits choose the entry points.
inline void evaluate_arguments(Interpreter& in, LineHalf& h, CallRecord& r, int count) {
    char* buf = in.eval_text.data;
    for (int k = 0; k < count; k++) {
        Evaluation& e = r.arguments[static_cast<size_t>(k)];
        if (k == 0)
            evaluate_with_bit(in, e, *h.flags, FLAG_SIMPLE_1, buf);
        else if ((*h.flags & FLAG_SIMPLE_2) && !quote_named(k))
            evaluate(in, e, true, false, buf);
        else if (evaluate(in, e, false, false, buf) != 0)
            *h.flags |= FLAG_CALL_MIXED;
    }
    if (!(*h.flags & FLAG_CALL_MIXED)) *h.flags |= FLAG_SIMPLE_2;
}

int find_and_enter(Interpreter& in, LineHalf& h, CallRecord& r, int count, char* name,
                   const char* head_name, size_t head_len);

// The saves and bindings of a bound call, then the body entered with
// frame. The result variable and the parameters are saved into
// consecutive slots, each parameter saved before it is bound (it may name
// the result variable or another parameter).
int save_and_enter(Interpreter& in, LineHalf& h, CallRecord& r, CallFrame frame) {
    const size_t n = r.bindings.size();
    SavedVariable* slot = in.scopes.room(n + 1);
    // Every entry exists: only the texts saved count beyond the slots.
    size_t texts = 0;
    // (A frame of numbers stores nothing into system.io.inputblock at its
    // end: see CallFrame::NUMBERS.)
    bool numbers = &r.result_entry->cell != in.inputblock_cell;
    ScopeStack::save_into(slot, r.result_entry);
    if (slot->kind == KIND_STRING) {
        texts += slot->text.size();
        numbers = false;
    }
    slot++;
    for (size_t i = 0; i < n; i++) {
        const CallRecord::Binding& b = r.bindings[i];
        ScopeStack::save_into(slot, b.parameter);
        if (slot->kind == KIND_STRING || &b.parameter->cell == in.inputblock_cell) {
            if (slot->kind == KIND_STRING) texts += slot->text.size();
            numbers = false;
        }
        slot++;
        VariableTable::store_value(b.parameter, b.source);
    }
    in.scopes.commit(n + 1);
    frame.texts = static_cast<uint32_t>(texts);
    if (!memory_allows(in, n, false, frame.texts, r.head.c_str(), r.parameters_of)) return ACCEPTED;
    frame.saved = static_cast<int32_t>(n) | (numbers ? CallFrame::NUMBERS : 0);
    in.call_stack.push_back(frame);
    return go_to_body(in, h, r.parameters_of);
}

// The steps of a bound call after its arguments, the caller's position
// and @this taken before them: while the head variable holds the value
// bound, every entry is known and nothing is looked up; the frame is
// pushed once the call is entered (nothing reads the call stack while the
// arguments are evaluated).
int enter_bound_call(Interpreter& in, LineHalf& h, CallRecord& r, int32_t return_pc,
                     int32_t caller) {
    const VariableEntry* head = r.head_entry;
    if (head->kind != KIND_NUMBER || head->cell != r.bound_head) {
        in.call_stack.push_back({return_pc, caller, 0});
        return find_and_enter(in, h, r, static_cast<int>(r.argument_entries.size()),
                              in.name_text.data, r.head.c_str(), r.head.size());
    }
    // (Stored into since, but holding the same value.)
    r.head_stores = stores_stamp(*head);
    if (in.call_stack.size() >= static_cast<size_t>(in.call_depth_limit)) [[unlikely]] {
        refuse_call(in, r.head.c_str(), r.parameters_of);
        return ACCEPTED;
    }
    return save_and_enter(in, h, r, {return_pc, caller, 0});
}

// The one argument of a bound call, "#" stored, then the rest. A plan seen
// to have the settled shape (evaluated in full), or a single operand that
// is a copy of a variable whose entry is known, is kept for
// enter_settled_call.
int bound_call_argument(Interpreter& in, LineHalf& h, CallRecord& r, int32_t return_pc,
                        int32_t caller) {
    Evaluation& e = r.arguments[0];
    char* buf = in.eval_text.data;
    if (*h.flags & FLAG_SIMPLE_1)
        evaluate_settled_first(in, e, true, false, buf);
    else if (evaluate_settled_first(in, e, false, false, buf) == 0)
        *h.flags |= FLAG_SIMPLE_1;
    const Plan* p = e.plan;
    if (*h.flags & FLAG_SIMPLE_1) {
        // A single operand is stored as one: settled only as a copy of a
        // known variable (which holds a number whenever the copy is made by
        // enter_settled_call).
        const bool copy = p != nullptr && e.mode == PLAN_SIMPLE && p->simple &&
                          p->quick == QuickShape::COPY &&
                          p->quick_a->kind == PlanOperand::Kind::Variable &&
                          p->quick_a->entry != nullptr;
        r.settled_argument = copy ? p : nullptr;
        r.argument_form = SettledForm::ANY;
    } else if (p != nullptr && p != r.settled_argument && e.mode == PLAN_FULL && p->result != 0) {
        SettledForm form = settled_form(*p);
        if (form != SettledForm::NONE) {
            r.settled_argument = p;
            r.argument_form = form;
        }
    }
    if (!(*h.flags & FLAG_CALL_MIXED)) *h.flags |= FLAG_SIMPLE_2;
    int entered = enter_bound_call(in, h, r, return_pc, caller);
    settle_call(in, r);
    return entered;
}

// A bound call by the general steps: "#" and the arguments as on the
// general path (a plain call whose "#" entry exists), then the rest.
int bound_call(Interpreter& in, LineHalf& h, CallRecord& r) {
    const int32_t return_pc = in.pc;
    VariableEntry* this_entry = in.this_entry();
    r.this_entry = this_entry;
    const int32_t caller = current_this(in, this_entry);
    const int count = static_cast<int>(r.argument_entries.size());
    VariableEntry* hash = r.hash_entry;
    if (count == 0)
        VariableTable::store_number(hash, 0);
    else if (r.hash_text.size() < VariableTable::PADDED)
        VariableTable::store_padded_string(hash, r.hash_padded, r.hash_text.size());
    else
        VariableTable::store_string(hash, r.hash_text.c_str(), r.hash_text.size());
    if (count == 1) return bound_call_argument(in, h, r, return_pc, caller);
    evaluate_arguments(in, h, r, count);
    return enter_bound_call(in, h, r, return_pc, caller);
}
}  // namespace

// A call: the return position and the caller's @this, the arguments in the
// caller's context ("#" holds the first one's text), the subroutine found,
// the result variable and the parameters saved, the parameters bound, and
// the run goes on at the line after the head. Every call not made by
// enter_settled_call is made here, a bound one by bound_call. The working
// copy keeps only the head (the steady path makes it only for an error
// report).
int run_call(Interpreter& in, LineHalf& h, CallRecord& r) {
    h.line[r.head_length] = 0;
    if (r.bound_head != 0) return bound_call(in, h, r);
    in.call_stack.push_back({in.pc, current_this(in), 0});
    // The subroutine's name: "@head", its indexes evaluated first.
    char* name = in.name_text.data;
    const char* head_name = r.head.c_str();
    size_t head_len = r.head.size();
    if (!r.plain) {
        name[0] = '@';
        rewrite_indexes(in, name + 1, r.head.c_str());
        head_name = name;
        head_len = std::strlen(name);
    }
    // "#" holds the first argument's text before any argument is evaluated
    // (the number 0 when there is none, and while its indexes are).
    const int count = static_cast<int>(r.arguments.size());
    VariableEntry* hash = remembered(in, r.hash_entry, "#", 1);
    if (hash == nullptr || count == 0 || !r.plain) {
        if (hash == nullptr) {
            in.vars.set_number("#", 1, 0.0);
            hash = r.hash_entry = in.vars.find("#", 1);
        } else {
            VariableTable::store_number(hash, 0);
        }
    }
    if (count > 0) {
        if (r.plain) {
            if (r.hash_text.size() < VariableTable::PADDED)
                VariableTable::store_padded_string(hash, r.hash_padded, r.hash_text.size());
            else
                VariableTable::store_string(hash, r.hash_text.c_str(), r.hash_text.size());
        } else {
            char* text = in.value_text.data;
            text[0] = STRING_MARK;
            rewrite_indexes(in, text + 1, r.first_field.c_str());
            in.vars.set_string("#", text);
        }
    }
    evaluate_arguments(in, h, r, count);
    return find_and_enter(in, h, r, count, name, head_name, head_len);
}

namespace {
// After the arguments: the subroutine found, the result variable and the
// parameters saved, the parameters bound, and the body entered. name is
// the name buffer (the rewritten head, for a head with an index).
int find_and_enter(Interpreter& in, LineHalf& h, CallRecord& r, int count, char* name,
                   const char* head_name, size_t head_len) {
    // The subroutine: "@head", else the generic "@head[]".
    VariableEntry* e;
    if (r.plain) {
        e = remembered(in, r.head_entry, head_name, head_len);
    } else {
        e = in.vars.find(name);
        if (e == nullptr) {
            head_without_keys(name + 1, r.head.c_str());
            e = in.vars.find(name);
        }
    }
    ErrorCause cause = ErrorCause::NONE;
    if (r.fields > MAX_CALL_ARGUMENTS) {
        e = nullptr;
        cause = ErrorCause::TOO_MANY_ARGUMENTS;
    }
    // The head position must be followed by at least one line.
    int32_t head;
    if (int failed = head_position(in, e, head, cause); failed >= 0) return failed;
    const double head_value = e->cell;
    if (refuse_too_deep(in, head_name, head)) return ACCEPTED;
    if (head != r.parameters_of) read_parameters(in, r, head);
    const int n = static_cast<int>(r.parameters.size());
    if (n > MAX_CALL_ARGUMENTS) {
        drop_frame_start(in);
        if (!in.error_flag) raise_error(in, "ERR  \"func\"", ErrorCause::TOO_MANY_ARGUMENTS);
        return NOT_MINE;
    }
    // The result variable: the name without its '@', up to its first '['
    // outside quotes.
    if (r.plain) {
        const char* result = head_name + 1;
        size_t result_len = head_len - 1;
        in.scopes.save_entry(result, result_len, remembered(in, r.result_entry, result, result_len));
    } else {
        char* result = name + 1;
        cut_at_first_bracket(result);
        in.scopes.save_variable(in.vars, result);
    }
    // Bind the parameters.
    char argname[3];
    for (int i = 0; i < n; i++) {
        const std::string& pname = r.parameters[static_cast<size_t>(i)];
        VariableEntry*& pe = r.parameter_entries[static_cast<size_t>(i)];
        in.scopes.save_entry(pname.c_str(), pname.size(), remembered(in, pe, pname.c_str(), pname.size()));
        if (i < count) {
            argument_name(argname, i);
            size_t alen = i == 0 ? 1 : 2;
            VariableEntry* src = remembered(in, r.argument_entries[static_cast<size_t>(i)], argname, alen);
            if (pe == nullptr || src == nullptr) {
                in.vars.copy_variable(pname.c_str(), i == 0 ? "\xFF" : argname);
                pe = in.vars.find(pname.c_str(), pname.size());
            } else {
                VariableTable::store_value(pe, src);
            }
        } else if (pe != nullptr) {
            VariableTable::store_number(pe, 0);
        } else {
            in.vars.set_number(pname.c_str(), pname.size(), 0);
            pe = in.vars.find(pname.c_str(), pname.size());
        }
    }
    const size_t saved = static_cast<size_t>(n) + 1;
    const auto texts = static_cast<uint32_t>(in.scopes.text_bytes(in.scopes.depth() - saved, saved));
    if (!memory_allows(in, static_cast<size_t>(n), true, texts, head_name, head)) {
        drop_frame_start(in);
        return ACCEPTED;
    }
    if (texts != 0) in.call_stack.hold_texts(texts);
    if (r.plain) bind_call(r, count, head_value);
    return enter_body(in, h, head, n);
}
}  // namespace

int handle_call(Interpreter& in, LineHalf& h) {
    if (CallRecord* r = known_record<statement::CALL::Record>(h)) return run_call(in, h, *r);
    size_t len = std::strlen(h.line);
    if (!(*h.flags & FLAG_CHECKED) && len > 0 && h.line[len - 1] == ':') return NOT_MINE;
    CallRecord& r = record_of<statement::CALL::Record>(h);
    build_call(in, h, r);
    return run_call(in, h, r);
}

}  // namespace rill
