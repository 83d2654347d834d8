// Wildcard matching (`match`) and plain replacement in a variable
// (`replace`).
#include "builtins/pattern.hpp"

#include "builtins/support.hpp"

namespace rill {

namespace {

using Byte = unsigned char;

// Bytes of the character at t: two for a lead byte with a byte after it,
// otherwise one.
size_t char_length(const Byte* t) { return is_lead_byte(t[0]) && t[1] != 0 ? 2 : 1; }

enum class Step {
    Match,      // the pattern is used up: the match ends at t
    NextStart,  // this start does not fit; try the next one
    Fail,       // the whole search ends without a match
    Star,       // a `*`: p is the rest of the pattern, t the text cursor
};

struct Attempt {
    Step step;
    const Byte* p;
    const Byte* t;
};

enum class ClassResult { Member, NoMember, Unterminated, BadRange };

// Moves p (inside a class whose member matched) past the class's closing
// ']'. No ranges are read here: a '-' is a byte like any other, so "[+-]"
// ends at its ']' once '+' has matched. A backslash and the byte after it,
// and a double-byte member, are stepped over as units, so neither an
// escaped ']' nor a trail byte 0x5D ends the class.
ClassResult skip_class(const Byte*& p) {
    for (;;) {
        Byte c = *p;
        if (c == 0) return ClassResult::Unterminated;
        if (c == ']') {
            p++;
            return ClassResult::Member;
        }
        if ((c == '\\' || is_lead_byte(c)) && p[1] != 0)
            p += 2;
        else
            p++;
    }
}

// Reads the class that starts at p (just after its '[') against the
// character at t (tl bytes) and leaves p after the closing ']'. Members are
// read one by one: a backslash makes the next byte a member, a double-byte
// member is two bytes (its trail byte may well be ']'), and a '-' that is
// not the first member makes a range with the byte before it and consumes
// the byte after it as its upper bound. The first member that matches ends
// the reading (skip_class finds the end). A range with a double-byte bound
// met before a match is a malformed pattern. Range bounds compare as signed
// bytes, so a range from below 0x80 to above it is empty; an upper bound of
// ']' matches nothing.
ClassResult read_class(const Byte*& p, const Byte* t, size_t tl) {
    if (*p == ']') {  // "[]": any one character
        p++;
        return ClassResult::Member;
    }
    bool first = true;
    bool previous_double = false;  // the member before a '-' was two bytes
    Byte previous = 0;
    for (;;) {
        Byte c = *p;
        bool matched = false;
        if (c == 0) return ClassResult::Unterminated;
        if (c == ']') {
            p++;
            return ClassResult::NoMember;
        }
        if (c == '\\') {
            if (p[1] == 0) return ClassResult::Unterminated;
            matched = p[1] == t[0];
            previous = p[1];
            previous_double = false;
            p += 2;
        } else if (c == '-' && !first) {
            Byte upper = p[1];
            if (upper == 0) return ClassResult::Unterminated;
            if (is_lead_byte(upper) || previous_double) return ClassResult::BadRange;
            if (upper != ']') {
                auto lo = static_cast<signed char>(previous);
                auto hi = static_cast<signed char>(upper);
                auto x = static_cast<signed char>(t[0]);
                matched = lo <= x && x <= hi;
            }
            previous = upper;
            previous_double = false;
            p += 2;
        } else if (is_lead_byte(c) && p[1] != 0) {
            matched = tl == 2 && c == t[0] && p[1] == t[1];
            previous = p[1];
            previous_double = true;
            p += 2;
        } else {
            matched = c == t[0];
            previous = c;
            previous_double = false;
            p++;
        }
        if (matched) return skip_class(p);
        first = false;
    }
}

// Matches the pattern at p against the text from t, element by element,
// up to the end of the pattern or its first `*`.
Attempt try_at(const Byte* p, const Byte* t) {
    for (;;) {
        bool literal = false;
        if (*p == '\\') {
            p++;  // a lone backslash at the end ends the pattern
            literal = true;
        } else if (*p == '*') {
            return {Step::Star, p + 1, t};
        }
        if (*p == 0) return {Step::Match, p, t};
        if (*t == 0) return {Step::Fail, p, t};
        size_t tl = char_length(t);
        if (!literal && *p == '?') {
            p++;
            t += tl;
            continue;
        }
        if (!literal && *p == '[') {
            p++;
            switch (read_class(p, t, tl)) {
                case ClassResult::Member: t += tl; continue;
                case ClassResult::BadRange: return {Step::Fail, p, t};
                default: return {Step::NextStart, p, t};
            }
        }
        // A literal character: a double-byte text character needs the same
        // two bytes in the pattern.
        if (p[0] != t[0]) return {Step::NextStart, p, t};
        if (tl == 2) {
            if (p[1] != t[1]) return {Step::NextStart, p, t};
            p += 2;
            t += 2;
        } else {
            p++;
            t++;
        }
    }
}

}  // namespace

// A `*` hands the rest of the pattern to a search of the text after it,
// and that search's answer is final (found or not, no later start of the
// outer search is tried), so the nesting of stars is followed as a loop:
// the match begins at the start that reached the first `*` and ends where
// the innermost search ends.
WildcardMatch wildcard_search(const char* pattern, const char* text) {
    const auto* base = reinterpret_cast<const Byte*>(text);
    const auto* pat = reinterpret_cast<const Byte*>(pattern);
    const Byte* from = base;
    const Byte* outer = nullptr;  // the start that reached the first `*`
    WildcardMatch none;
    for (;;) {
        const Byte* s = from;
        Attempt a{Step::NextStart, pat, s};
        for (;;) {
            a = try_at(pat, s);
            if (a.step != Step::NextStart) break;
            if (*s == 0) return none;
            s += char_length(s);
        }
        if (a.step == Step::Fail) return none;
        const Byte* start = outer != nullptr ? outer : s;
        const Byte* end = a.t;
        if (a.step == Step::Star) {
            if (outer == nullptr) outer = s;
            start = outer;
            if (*a.p != 0 && *a.t != 0) {
                pat = a.p;
                from = a.t;
                continue;
            }
            end = a.t + std::strlen(reinterpret_cast<const char*>(a.t));
        }
        WildcardMatch m;
        m.found = true;
        m.start = static_cast<size_t>(start - base);
        m.length = static_cast<size_t>(end - start);
        return m;
    }
}

// match pattern,text: the first part of the text that fits the pattern, as
// a string, or the empty string.
int handle_match(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    char* pieces[2];
    if (!take_arguments(in, h, pieces)) return accept(h);
    evaluate_argument(in, h, pieces[0], FLAG_SIMPLE_1);
    char* pattern = in.value_text.data;
    copy_text(pattern, marker_aware(in.vars.get_text(keyword(h))));
    evaluate_argument(in, h, pieces[1], FLAG_SIMPLE_2);
    const char* text = marker_aware(in.vars.get_text(keyword(h)));
    WildcardMatch m = wildcard_search(pattern, text);
    store_marked(in, keyword(h), m.found ? text + m.start : "", m.found ? m.length : 0);
    return accept(h);
}

// replace name,search,replacement: every occurrence of the search text in
// the variable replaced, left to right, without rescanning what was put in.
// An empty search text changes nothing.
int handle_replace(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    char* pieces[3];
    if (!take_arguments(in, h, pieces)) return accept(h);
    char* name = in.name_text.data;
    rewrite_indexes(in, name, pieces[0]);
    char* text = in.value_text.data;
    copy_text(text, marker_aware(in.vars.get_text(name)));
    evaluate_argument(in, h, pieces[1], FLAG_SIMPLE_1);
    char* search = in.second_value.data;
    copy_text(search, marker_aware(in.vars.get_text(keyword(h))));
    evaluate_argument(in, h, pieces[2], FLAG_SIMPLE_2);
    const char* replacement = marker_aware(in.vars.get_text(keyword(h)));
    TextBuffer out;
    if (replace_all(out.data, text, search, replacement) != nullptr) {
        store_marked(in, name, out.data);
        store_marked(in, keyword(h), out.data);
    }
    return accept(h);
}

}  // namespace rill
