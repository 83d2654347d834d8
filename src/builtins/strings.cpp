// The string functions: len, mid, left, right and instr take expressions;
// val, str, trim, ltrim, rtrim, lcase, ucase, csv and chop take the name of
// a variable and write back into it (or into its array elements); vsc
// joins an array into its own variable. Positions and lengths count bytes.
// A number given where a string is meant is taken as the string of its
// "%.13g" text, so no digit of it is lost.
#include "builtins/support.hpp"
#include "platform/number_format.hpp"

namespace rill {

namespace {

// A count argument read from the value text of the result variable; a
// negative count counts as 0.
long long count_of(Interpreter& in, LineHalf& h) {
    int n = result_as_int(in, h);
    return n < 0 ? 0 : n;
}

// The value of a variable as a string's stored text into buf (MAX_TEXT + 1
// bytes): STRING_MARK and the characters. A number gives its "%.13g" text;
// a string stored without the mark (system.version, system.err.msg) gives
// its whole text, so that no character of it is taken for the mark; a
// missing variable gives the empty text. Returns the length.
size_t string_text(Interpreter& in, const char* name, char* buf) {
    VariableEntry* e = in.vars.find(name);
    if (e != nullptr && e->kind == KIND_STRING && e->text[0] != STRING_MARK && e->text[0] != 0) {
        buf[0] = STRING_MARK;
        size_t n = e->text_length < static_cast<size_t>(MAX_TEXT) - 1 ? e->text_length : MAX_TEXT - 1;
        return 1 + copy_bytes(buf + 1, e->text, n);
    }
    return value_as_string(in, name, buf);
}

// The variable named by the argument part of a name function (spaces
// removed, indexes rewritten) into name.
void name_argument(Interpreter& in, LineHalf& h, char* name) {
    char* arg = after_keyword(h);
    remove_spaces(arg);
    rewrite_indexes(in, name, arg);
}

void store_text(Interpreter& in, const char* name, const char* text, size_t len) {
    in.vars.set_string(name, std::strlen(name), text, len);
}

enum class TrimSide { Both, Left, Right };

// trim, ltrim and rtrim. A string's blanks are removed and the string is
// written back; a number becomes the string of its text (so that it goes on
// into a concatenation exactly as it was typed); a missing variable stays
// missing, and a postfix cache entry is left as it is: the result variable
// receives the empty string for both, the text otherwise.
int trim_variable(Interpreter& in, LineHalf& h, TrimSide side) {
    char* name = in.name_text.data;
    name_argument(in, h, name);
    char* buf = in.value_text.data;
    VariableEntry* e = in.vars.find(name);
    if (e == nullptr || is_cached_form(e)) {
        store_marked(in, keyword(h), "", 0);
        return accept(h);
    }
    size_t len = value_as_string(in, name, buf);
    if (buf[0] == STRING_MARK) {
        // Trimming the right end of the whole text keeps its first byte, the
        // mark, so a string of blanks becomes the empty string.
        if (side != TrimSide::Left) trim_right(buf);
        if (side != TrimSide::Right) trim_left(buf + 1);
        len = std::strlen(buf);
        store_text(in, name, buf, len);
        store_text(in, keyword(h), buf, len);
    } else {
        // A string without the mark (a system text) is not touched.
        store_marked(in, keyword(h), buf, len);
    }
    return accept(h);
}

// lcase and ucase: the ASCII letters of the characters are changed; a
// double-byte character is stepped over whole, so its trail byte is never
// taken for a letter. The variable and the result variable receive the
// string; a missing variable stays missing and a postfix cache entry is
// left as it is: both give the empty string.
int change_case(Interpreter& in, LineHalf& h, bool lower) {
    char* name = in.name_text.data;
    name_argument(in, h, name);
    VariableEntry* e = in.vars.find(name);
    if (e == nullptr || is_cached_form(e)) {
        store_marked(in, keyword(h), "", 0);
        return accept(h);
    }
    char* buf = in.value_text.data;
    size_t len = string_text(in, name, buf);
    const char from = lower ? 'A' : 'a';
    const char to = lower ? 'Z' : 'z';
    for (size_t i = 1; i < len; i++) {
        if (is_lead_byte(buf[i])) {
            if (i + 1 < len) i++;
        } else if (buf[i] >= from && buf[i] <= to) {
            buf[i] = static_cast<char>(lower ? buf[i] + 32 : buf[i] - 32);
        }
    }
    store_text(in, name, buf, len);
    store_text(in, keyword(h), buf, len);
    return accept(h);
}

}  // namespace

// len EXPRESSION: the bytes of the value's characters (a number measures
// its "%.13g" text). The argument keeps its spaces.
int handle_len(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    evaluate_single(in, h, false);
    in.vars.set_number(keyword(h), static_cast<double>(std::strlen(marker_aware(in.vars.get_text(keyword(h))))));
    return accept(h);
}

// mid text,start,count: count bytes from the 0-based offset start; a start
// at or past the end (or negative) gives the empty string, a count running
// past the end the rest.
int handle_mid(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    char* pieces[3];
    if (!take_arguments(in, h, pieces)) return accept(h);
    evaluate_argument(in, h, pieces[1], FLAG_SIMPLE_1);
    long long start = result_as_int(in, h);
    evaluate_argument(in, h, pieces[2], FLAG_SIMPLE_2);
    long long count = count_of(in, h);
    TextView text = last_argument(in, h, pieces[0], FLAG_SIMPLE_3, in.value_text.data);
    const char* chars = text.chars;
    size_t n = text.n;
    const long long total = static_cast<long long>(n);
    if (start < 0 || start >= total) {
        start = 0;
        count = 0;
    } else if (count > total - start) {
        count = total - start;
    }
    store_result_marked(in, h, chars + start, static_cast<size_t>(count));
    return accept(h);
}

// left text,count and right text,count: the first or the last count bytes,
// or the whole text when count is not less than its length.
static int cut_end(Interpreter& in, LineHalf& h, bool from_right) {
    char* pieces[2];
    if (!take_arguments(in, h, pieces)) return accept(h);
    evaluate_argument(in, h, pieces[1], FLAG_SIMPLE_1);
    long long count = count_of(in, h);
    TextView text = last_argument(in, h, pieces[0], FLAG_SIMPLE_2, in.value_text.data);
    const char* chars = text.chars;
    size_t n = text.n;
    size_t take = count < static_cast<long long>(n) ? static_cast<size_t>(count) : n;
    store_result_marked(in, h, from_right ? chars + (n - take) : chars, take);
    return accept(h);
}

int handle_left(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    return cut_end(in, h, false);
}

int handle_right(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    return cut_end(in, h, true);
}

// instr text,needle: the 1-based byte position of the first occurrence that
// starts on a character boundary, 0 when there is none (an empty needle is
// never found).
int handle_instr(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    char* pieces[2];
    if (!take_arguments(in, h, pieces)) return accept(h);
    evaluate_argument(in, h, pieces[0], FLAG_SIMPLE_1);
    char* text = in.value_text.data;
    string_text(in, keyword(h), text);
    evaluate_argument(in, h, pieces[1], FLAG_SIMPLE_2);
    char* needle = in.second_value.data;
    string_text(in, keyword(h), needle);
    const char* chars = first_dropped(text);
    const char* at = find_text(chars, first_dropped(needle));
    in.vars.set_number(keyword(h), at != nullptr ? static_cast<double>(at - chars + 1) : 0.0);
    return accept(h);
}

// val NAME: a string variable becomes the number its text begins with (0
// when it begins with none), also left in val. A number, a missing
// variable or a postfix cache entry changes nothing.
int handle_val(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    char* name = in.name_text.data;
    name_argument(in, h, name);
    VariableEntry* e = in.vars.find(name);
    if (e != nullptr && e->kind == KIND_STRING && !is_cached_form(e)) {
        double v = text_to_double(marker_aware(e->text));
        in.vars.set_number(name, v);
        in.vars.set_number(keyword(h), v);
    }
    return accept(h);
}

// str NAME: a number variable becomes the string of its "%.13g" text, also
// left in str. A string or a missing variable changes nothing.
int handle_str(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    char* name = in.name_text.data;
    name_argument(in, h, name);
    VariableEntry* e = in.vars.find(name);
    if (e != nullptr && e->kind == KIND_NUMBER) {
        char text[NUMBER_TEXT_SIZE + 1];
        text[0] = STRING_MARK;
        double v = e->cell;
        size_t n = 1 + format_g13(text + 1, NUMBER_TEXT_SIZE, v);
        store_text(in, name, text, n);
        store_text(in, keyword(h), text, n);
    }
    return accept(h);
}

int handle_trim(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    return trim_variable(in, h, TrimSide::Both);
}

int handle_ltrim(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    return trim_variable(in, h, TrimSide::Left);
}

int handle_rtrim(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    return trim_variable(in, h, TrimSide::Right);
}

int handle_lcase(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    return change_case(in, h, true);
}

int handle_ucase(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    return change_case(in, h, false);
}

// csv NAME: the text of the variable split at commas into the elements 1,
// 2, ... of its array, followed by the array end marker. A field that
// begins with a double quote runs to the next one (commas inside belong to
// it) and then on to the next comma; a field that begins and ends with a
// quote loses both. A missing variable reads as the empty text: one empty
// field; a postfix cache entry is not split at all.
int handle_csv(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    char* name = in.name_text.data;
    name_argument(in, h, name);
    if (is_cached_form(in.vars.find(name))) return accept(h);
    char* buf = in.value_text.data;
    string_text(in, name, buf);
    const char* p = first_dropped(buf);
    char* element = in.element_text.data;
    long long count = 0;
    for (;;) {
        const char* field = p;
        if (*p == '"') {
            p++;
            while (*p != 0 && *p != '"') p++;
        }
        while (*p != 0 && *p != ',') p++;
        size_t len = static_cast<size_t>(p - field);
        if (len >= 2 && field[0] == '"' && field[len - 1] == '"') {
            field++;
            len -= 2;
        }
        count++;
        element_name(element, TEXT_BUFFER_SIZE, name, count);
        store_variable_marked(in, element, field, len);
        if (*p != ',') break;
        p++;
    }
    store_end_marker(in, name, count + 1);
    return accept(h);
}

// vsc NAME,quote,count: the elements 1, 2, ... of the array joined with
// commas into the array's own variable (and vsc). Strings are enclosed in
// the quote text, numbers written as they are. With count 0 the join stops
// at the array end marker (or at the first missing element); otherwise it
// takes exactly count fields, those after the end marker being empty quoted
// fields. The line is cut at MAX_TEXT bytes. An element that is a postfix
// cache entry counts as missing; when the array's own variable is one, it
// is left as it is and vsc receives the empty string.
int handle_vsc(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    char* pieces[3];
    if (!take_arguments(in, h, pieces)) return accept(h);
    char* name = in.name_text.data;
    rewrite_indexes(in, name, pieces[0]);
    evaluate_argument(in, h, pieces[2], FLAG_SIMPLE_1);
    const long long count = count_of(in, h);
    evaluate_argument(in, h, pieces[1], FLAG_SIMPLE_2);
    char* quote_buf = in.second_value.data;
    string_text(in, keyword(h), quote_buf);
    const char* quote = first_dropped(quote_buf);
    const size_t quote_len = std::strlen(quote);
    if (is_cached_form(in.vars.find(name))) {
        store_marked(in, keyword(h), "", 0);
        return accept(h);
    }
    char* out = in.result_text.data;
    size_t len = 0;
    out[0] = 0;
    TextBuffer element;
    bool ended = false;
    for (long long i = 1; len < static_cast<size_t>(MAX_TEXT); i++) {
        if (count != 0 && i > count) break;
        element_name(element.data, TEXT_BUFFER_SIZE, name, i);
        VariableEntry* e = in.vars.find(element.data);
        if (is_cached_form(e)) e = nullptr;
        const char* value = e != nullptr ? in.vars.get_text(element.data) : "";
        if (value[0] == STRING_MARK && value[1] == ',') ended = true;
        if (count == 0 && (ended || e == nullptr)) break;
        len = append_bytes(out, len, ",", 1);
        if (ended) {
            len = append_bytes(out, len, quote, quote_len);
            len = append_bytes(out, len, quote, quote_len);
        } else if (value[0] != 0 && value[0] != STRING_MARK) {
            len = append_text(out, len, value);
        } else {
            len = append_bytes(out, len, quote, quote_len);
            len = append_text(out, len, marker_aware(value));
            len = append_bytes(out, len, quote, quote_len);
        }
    }
    if (len == 0) out[len++] = STRING_MARK;
    out[0] = STRING_MARK;
    out[len] = 0;
    store_text(in, name, out, len);
    store_text(in, keyword(h), out, len);
    return accept(h);
}

// chop NAME,WIDTHS: the text of the variable cut into pieces of the widths
// held in the elements 1, 2, ... of the array WIDTHS, stored as the
// elements of NAME's array and followed by the array end marker. A width of
// 0 (also a missing element or the end marker) takes the rest of the text;
// a negative width takes nothing. A postfix cache entry is no variable: as
// the text it is not cut at all, as a width it counts as missing, and no
// piece is stored into one.
int handle_chop(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    char* arg = after_keyword(h);
    remove_spaces(arg);
    char* names = in.name_text.data;
    rewrite_indexes(in, names, arg);
    char* text_name = split_fields(in.splitter, names, ',');
    char* widths_name = next_field(in.splitter);
    in.splitter.position = nullptr;
    if (text_name == nullptr || widths_name == nullptr) {
        missing_arguments(in, h);
        return accept(h);
    }
    if (is_cached_form(in.vars.find(text_name))) return accept(h);
    char* buf = in.value_text.data;
    string_text(in, text_name, buf);
    const char* cursor = first_dropped(buf);
    char* element = in.element_text.data;
    long long i = 0;
    while (*cursor != 0) {
        i++;
        element_name(element, TEXT_BUFFER_SIZE, widths_name, i);
        long long width = text_to_int(marker_aware(variable_text(in, element)));
        element_name(element, TEXT_BUFFER_SIZE, text_name, i);
        size_t rest = std::strlen(cursor);
        size_t take = width == 0 ? rest : width < 0 ? 0 : static_cast<size_t>(width) < rest ? static_cast<size_t>(width) : rest;
        store_variable_marked(in, element, cursor, take);
        cursor += take;
        if (width == 0) break;
    }
    store_end_marker(in, text_name, i + 1);
    return accept(h);
}

}  // namespace rill
