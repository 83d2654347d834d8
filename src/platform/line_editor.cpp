#include "platform/line_editor.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef RILL_LINE_EDITING
#include <fcntl.h>
#include <histedit.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cwchar>

#include "platform/encoding.hpp"
#endif

namespace rill {

std::string default_history_file() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') return std::string(state) + "/rill/history";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/rill/history";
    return std::string();
}

bool LineEditor::terminal_can_edit() {
    const char* term = std::getenv("TERM");
    return term != nullptr && term[0] != 0 && std::strcmp(term, "dumb") != 0;
}

#ifndef RILL_LINE_EDITING

// Built without libedit: the console reads terminal lines as plain reads
// and never asks an editor for one.
struct LineEditor::State {};
bool LineEditor::built_in() { return false; }
bool LineEditor::terminal_changed() { return false; }
LineEditor::Result LineEditor::read_line(const char*, size_t, std::string& line) {
    line.clear();
    return UNAVAILABLE;
}

#else

namespace {

// Bytes that are not characters of the terminal's encoding travel through
// the editor as the wide characters U+DC80..U+DCFF and come out as the same
// bytes again, so that every typed byte is delivered as it was typed.
constexpr uint32_t ESCAPED_BYTE = 0xDC00;

// The UTF-8 sequence at s (n bytes there) as the editor's wide character:
// its length, 0 when it is no character, -1 when it is the valid beginning
// of a longer one.
int utf8_sequence(const unsigned char* s, size_t n, wchar_t& c) {
    uint32_t v = 0;
    int r = rill::utf8_sequence(s, n, v);
    if (r > 0) c = static_cast<wchar_t>(v);
    return r;
}

// The bytes of one character of the editor's line.
void append_char(std::string& out, wchar_t wc) {
    uint32_t v = static_cast<uint32_t>(wc);
    if (v < 0x80) {
        out += static_cast<char>(v);
    } else if (v >= ESCAPED_BYTE + 0x80 && v <= ESCAPED_BYTE + 0xFF) {
        out += static_cast<char>(v - ESCAPED_BYTE);
    } else {
        char bytes[4];
        out.append(bytes, utf8_encode(v, bytes));
    }
}

// The wide characters of a text of bytes.
std::wstring decode(const char* text, size_t n, bool utf8) {
    std::wstring out;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < n;) {
        wchar_t c = static_cast<wchar_t>(s[i]);
        int r = s[i] < 0x80 ? 1 : utf8 ? utf8_sequence(s + i, n - i, c) : 0;
        if (r <= 0) {
            c = static_cast<wchar_t>(ESCAPED_BYTE + s[i]);
            r = 1;
        }
        out += c;
        i += static_cast<size_t>(r);
    }
    return out;
}

bool is_word_char(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
           c == L'_' || c == L'.' || c == L'@';
}

int terminal_columns() {
    struct winsize w;
    if (ioctl(1, TIOCGWINSZ, &w) == 0 && w.ws_col > 0) return w.ws_col;
    return 80;
}

void write_text(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); }

}  // namespace

struct LineEditor::State {
    LineEditor* owner = nullptr;
    EditLine* el = nullptr;
    HistoryW* history = nullptr;
    bool utf8 = false;         // the terminal's characters are UTF-8 (from the locale)
    bool interrupted = false;  // the byte source reported Ctrl-C
    int returned[8];           // bytes read again before the source's, last first
    int returned_count = 0;
    std::wstring prompt;
    bool history_read = false;

    // Ctrl-R's search through the history: the keys typed while it lasts
    // are read by the search, which shows the line found, with its own
    // prompt in front.
    bool searching = false;
    std::wstring pattern;                // the text searched for
    std::vector<std::wstring> entries;   // the history, newest first
    int found = -1;                      // the entry shown; -1: the line typed before
    bool failed = false;                 // the pattern is in no entry from there on
    std::wstring typed, saved_prompt;    // the line and prompt before the search
    int columns = 80;                    // the window's width the line was drawn for

    void clear_drawn_line();

    ~State() {
        if (el != nullptr) el_end(el);
        if (history != nullptr) history_wend(history);
    }

    int next_byte() {
        if (returned_count > 0) return returned[--returned_count];
        return owner->source_(owner->source_context_);
    }
    void give_back(int b) {
        if (returned_count < 8) returned[returned_count++] = b;
    }
    bool can_complete() const { return owner->completer_ != nullptr; }
    void candidates(const std::string& word, std::vector<std::string>& out) const {
        owner->completer_(owner->completer_context_, word, out);
    }

    // The prompt that shows again what the terminal has on its current
    // line: colour sequences are marked as taking no room. CANNOT (and no
    // prompt) when that text cannot be drawn again exactly from the left
    // edge: a cursor moved, another control character, bytes that are not
    // characters, a text too wide for the window.
    enum Prompt { EMPTY, DRAWN, CANNOT };
    Prompt make_prompt(const char* shown, size_t n);

    void read_history_file();
    void add_to_history(const std::wstring& wide, const std::string& bytes);

    void begin_search();
    void find(size_t from, bool skip_shown);
    void show_search();
    void end_search(bool keep_found);
    int search_key(wchar_t c, wchar_t* out);
};

namespace {

constexpr wchar_t PROMPT_LITERAL = L'\1';

// What happened to the terminal while the editor read: 0 nothing, 1 the
// window changed its size, 2 the process went on after a stop.
volatile sig_atomic_t terminal_event = 0;

void on_window_change(int) {
    if (terminal_event == 0) terminal_event = 1;
}
void on_continue(int) { terminal_event = 2; }

// SIGWINCH and SIGCONT break the editor's wait while it reads (and only
// then: other waits of the process go on as they always did). A signal the
// parent set to be ignored stays ignored.
class TerminalWatch {
public:
    TerminalWatch() {
        watch(SIGWINCH, on_window_change, window_);
        watch(SIGCONT, on_continue, continued_);
    }
    ~TerminalWatch() {
        if (window_.on) sigaction(SIGWINCH, &window_.old, nullptr);
        if (continued_.on) sigaction(SIGCONT, &continued_.old, nullptr);
    }
    TerminalWatch(const TerminalWatch&) = delete;
    TerminalWatch& operator=(const TerminalWatch&) = delete;

private:
    struct Watched {
        struct sigaction old;
        bool on = false;
    };
    static void watch(int sig, void (*handler)(int), Watched& w) {
        if (sigaction(sig, nullptr, &w.old) != 0 || w.old.sa_handler != SIG_DFL) return;
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = handler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;  // no SA_RESTART: the read returns
        w.on = sigaction(sig, &sa, nullptr) == 0;
    }
    Watched window_, continued_;
};

LineEditor::State* state_of(EditLine* el) {
    void* p = nullptr;
    el_wget(el, EL_CLIENTDATA, &p);
    return static_cast<LineEditor::State*>(p);
}

const wchar_t* prompt_of(EditLine* el) { return state_of(el)->prompt.c_str(); }

// A key that is never typed (a typed C1 control character comes as its
// bytes), bound to a redraw of the line where it is, over itself: the
// search's way of showing what it found.
constexpr wchar_t REDRAW_KEY = 0x91;

// One character from the terminal: 1, 0 at the end of input, -1 (errno
// EINTR) when Ctrl-C broke the read.
int read_char(EditLine* el, LineEditor::State* s, wchar_t* out) {
    int b;
    for (;;) {
        // A change seen before the wait began is taken now, not after the
        // next key.
        if (terminal_event == 0) {
            b = s->next_byte();
            if (b != LineEditor::TERMINAL_CHANGED) break;
        }
        int event = terminal_event;
        terminal_event = 0;
        if (event == 1) {
            // The window changed its size: the line is drawn again once,
            // from where it begins, over what was there.
            s->clear_drawn_line();
        } else {
            // Back from a stop: editing settings again, and the line drawn
            // where the cursor is, after whatever the shell left.
            el_wset(el, EL_PREP_TERM, 0);
            el_wset(el, EL_PREP_TERM, 1);
        }
        el_resize(el);
        s->columns = terminal_columns();
        el_wset(el, EL_REFRESH);
    }
    if (b == LineEditor::INTERRUPTED) {
        s->interrupted = true;
        errno = EINTR;
        return -1;
    }
    if (b < 0) return 0;
    if (b < 0x80) {
        *out = static_cast<wchar_t>(b);
        return 1;
    }
    if (s->utf8) {
        unsigned char seq[4] = {static_cast<unsigned char>(b), 0, 0, 0};
        size_t n = 1;
        for (;;) {
            wchar_t c;
            int r = utf8_sequence(seq, n, c);
            if (r > 0 && (c < 0x80 || c > 0x9F)) {
                *out = c;
                return 1;
            }
            // A C1 control character (never text, and one of them is the
            // redraw key) goes through as its bytes.
            if (r != -1 || n == 4) break;
            int next = s->next_byte();
            if (next < 0) {
                s->give_back(next);
                break;
            }
            seq[n++] = static_cast<unsigned char>(next);
        }
        // Not a character: the first byte stands alone, the others are read
        // again after it.
        for (size_t i = n; i-- > 1;) s->give_back(seq[i]);
    }
    *out = static_cast<wchar_t>(ESCAPED_BYTE + static_cast<uint32_t>(b));
    return 1;
}

// The editor's read of one character: the terminal's, unless a search
// takes it.
int get_char(EditLine* el, wchar_t* out) {
    LineEditor::State* s = state_of(el);
    int r = read_char(el, s, out);
    if (!s->searching) return r;
    if (r <= 0) {
        s->end_search(true);
        return r;
    }
    return s->search_key(*out, out);
}

// Puts text in place of the editor's line, the cursor at position at.
void set_line(EditLine* el, const std::wstring& text, size_t at) {
    const LineInfoW* li = el_wline(el);
    el_cursor(el, static_cast<int>(li->lastchar - li->cursor));
    li = el_wline(el);
    int length = static_cast<int>(li->lastchar - li->buffer);
    if (length > 0) el_wdeletestr(el, length);
    if (!text.empty()) el_winsertstr(el, text.c_str());
    li = el_wline(el);
    el_cursor(el, static_cast<int>(at) - static_cast<int>(li->cursor - li->buffer));
}

unsigned char redraw(EditLine*, int) { return CC_REDISPLAY; }

// Ctrl-R: begins a search through the history, or, during one, goes on to
// the next older line that holds the text.
unsigned char search(EditLine* el, int) {
    LineEditor::State* s = state_of(el);
    if (!s->searching)
        s->begin_search();
    else if (!s->pattern.empty())
        s->find(static_cast<size_t>(s->found + 1), true);
    s->show_search();
    return CC_REDISPLAY;
}

// Ctrl-D: ends the input on an empty line (writing nothing), deletes the
// character under the cursor elsewhere.
unsigned char delete_or_end(EditLine* el, int) {
    const LineInfoW* li = el_wline(el);
    if (li->buffer == li->lastchar) return CC_EOF;
    if (li->cursor == li->lastchar) return CC_ERROR;
    el_cursor(el, 1);
    el_wdeletestr(el, 1);
    return CC_REFRESH;
}

// Tab: completes the word before the cursor with the keywords and names the
// completer knows; several candidates give their common beginning, or are
// listed when that adds nothing.
unsigned char complete(EditLine* el, int) {
    LineEditor::State* s = state_of(el);
    if (!s->can_complete()) return CC_ERROR;
    const LineInfoW* li = el_wline(el);
    const wchar_t* start = li->cursor;
    while (start > li->buffer && is_word_char(start[-1])) start--;
    if (start == li->cursor) return CC_ERROR;
    std::string word;
    for (const wchar_t* p = start; p < li->cursor; p++) append_char(word, *p);
    std::vector<std::string> found;
    s->candidates(word, found);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    if (found.empty()) return CC_ERROR;
    std::string common = found[0];
    for (const std::string& f : found) {
        size_t k = 0;
        while (k < common.size() && k < f.size() && common[k] == f[k]) k++;
        common.resize(k);
    }
    if (common.size() > word.size()) {
        std::wstring rest =
            decode(common.data() + word.size(), common.size() - word.size(), s->utf8);
        if (el_winsertstr(el, rest.c_str()) != 0) return CC_ERROR;
        return CC_REFRESH;
    }
    if (found.size() == 1) return CC_NORM;
    // The candidates in columns under the line, then the line again.
    size_t widest = 0;
    for (const std::string& f : found) widest = std::max(widest, f.size());
    size_t per_row = std::max<size_t>(1, static_cast<size_t>(terminal_columns()) / (widest + 2));
    std::string list = "\n";
    for (size_t i = 0; i < found.size(); i++) {
        list += found[i];
        if ((i + 1) % per_row == 0 || i + 1 == found.size())
            list += '\n';
        else
            list.append(widest + 2 - found[i].size(), ' ');
    }
    write_text(list);
    return CC_REDISPLAY;
}

}  // namespace

LineEditor::State::Prompt LineEditor::State::make_prompt(const char* shown, size_t n) {
    prompt.clear();
    if (shown == nullptr || n == 0) return EMPTY;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(shown);
    int width = 0;
    // Escape sequences waiting for the next character: drawn again with it,
    // taking no room (one literal run for all of them: the editor reads a
    // run of literals as one).
    std::wstring literal;
    for (size_t i = 0; i < n;) {
        unsigned char b = s[i];
        if (b == 0x1B) {
            // ESC [ parameters final.
            size_t j = i + 1;
            if (j >= n || s[j] != '[') goto refuse;
            j++;
            while (j < n && s[j] >= 0x20 && s[j] <= 0x3F) j++;
            if (j >= n) goto refuse;
            unsigned char final = s[j++];
            std::wstring sequence(s + i, s + j);
            if (final == 'm') {
                literal += sequence;  // colours and attributes
            } else if (final != 'J' && final != 'K') {
                // An erase is done already; a cursor put elsewhere (a
                // location) leaves the line where the editor cannot draw it
                // again from the left edge.
                goto refuse;
            }
            i = j;
            continue;
        }
        if (b == '\r') {
            // Back at the left edge: what follows is written over it.
            prompt.clear();
            width = 0;
            literal.clear();
            i++;
            continue;
        }
        if (b < 0x20 || b == 0x7F) goto refuse;
        wchar_t c = static_cast<wchar_t>(b);
        int r = 1;
        if (b >= 0x80) {
            if (!utf8) goto refuse;
            r = utf8_sequence(s + i, n - i, c);
            if (r <= 0) goto refuse;
        }
        int w = wcwidth(c);
        if (w < 0) goto refuse;
        if (!literal.empty()) {
            prompt += PROMPT_LITERAL;
            prompt += literal;
            prompt += PROMPT_LITERAL;
            literal.clear();
        }
        width += w;
        prompt += c;
        i += static_cast<size_t>(r);
    }
    // Colours at the very end need not be drawn again (the terminal keeps
    // them; the editor drops a literal that ends its prompt).
    if (width >= terminal_columns()) goto refuse;
    return prompt.empty() ? EMPTY : DRAWN;
refuse:
    prompt.clear();
    return CANNOT;
}

// Puts the cursor where the editor began to draw its line (the prompt
// first) and clears the screen from there, by the rows the line took at the
// width it was drawn for: the editor lays a line out in rows of that many
// columns, a character that does not fit at the end of a row beginning the
// next, a control character taking two (^X), a tab up to the next multiple
// of eight, a character that cannot be shown seven or eight (\U+XXXX).
void LineEditor::State::clear_drawn_line() {
    int row = 0, column = 0;
    auto advance = [&](wchar_t c) {
        int w;
        if (c == L'\t')
            w = 8 - column % 8;
        else if (c < 0x20 || c == 0x7F)
            w = 2;
        else if ((w = wcwidth(c)) < 0)
            w = c > 0xFFFF ? 8 : 7;
        if (column + w > columns && w <= columns) {
            row++;
            column = 0;
        }
        column += w;
        if (column >= columns) {
            row += column / columns;
            column %= columns;
        }
    };
    bool literal = false;
    for (wchar_t c : prompt) {
        if (c == PROMPT_LITERAL)
            literal = !literal;
        else if (!literal)
            advance(c);
    }
    const LineInfoW* li = el_wline(el);
    for (const wchar_t* p = li->buffer; p < li->cursor; p++) advance(*p);
    char moves[32];
    int n = row > 0 ? std::snprintf(moves, sizeof moves, "\x1b[%dA\r\x1b[J", row)
                    : std::snprintf(moves, sizeof moves, "\r\x1b[J");
    if (n > 0) std::fwrite(moves, 1, static_cast<size_t>(n), stdout);
    std::fflush(stdout);
}

void LineEditor::State::begin_search() {
    searching = true;
    pattern.clear();
    found = -1;
    failed = false;
    const LineInfoW* li = el_wline(el);
    typed.assign(li->buffer, li->lastchar);
    saved_prompt = prompt;
    entries.clear();
    HistEventW ev;
    for (int r = history_w(history, &ev, H_FIRST); r == 0; r = history_w(history, &ev, H_NEXT))
        entries.emplace_back(ev.str);
}

// The first entry from from on (older ones later) that holds the pattern,
// passing over those that read like the one shown.
void LineEditor::State::find(size_t from, bool skip_shown) {
    for (size_t i = from; i < entries.size(); i++) {
        if (entries[i].find(pattern) == std::wstring::npos) continue;
        if (skip_shown && found >= 0 && entries[i] == entries[static_cast<size_t>(found)])
            continue;
        found = static_cast<int>(i);
        failed = false;
        return;
    }
    failed = true;
}

// The search's prompt ("(search)'x': "), and the line found, the cursor on
// the text found.
void LineEditor::State::show_search() {
    prompt = failed ? L"(search failed)'" : L"(search)'";
    prompt += pattern;
    prompt += L"': ";
    if (found < 0) {
        set_line(el, typed, typed.size());
        return;
    }
    const std::wstring& line = entries[static_cast<size_t>(found)];
    size_t at = line.find(pattern);
    set_line(el, line, at == std::wstring::npos ? line.size() : at);
}

void LineEditor::State::end_search(bool keep_found) {
    searching = false;
    prompt = saved_prompt;
    if (!keep_found) set_line(el, typed, typed.size());
    entries.clear();
}

// A key typed during a search: a character adds to the text searched for,
// Backspace takes one back, Ctrl-G gives back the line typed before; Enter
// and any other key end the search on the line found and then do what they
// do. Gives the key the editor reads next.
int LineEditor::State::search_key(wchar_t c, wchar_t* out) {
    if (c == REDRAW_KEY || c == 0x12) {
        *out = c;
        return 1;
    }
    if (c == 0x7F || c == 0x08) {
        if (!pattern.empty()) pattern.pop_back();
        found = -1;
        failed = false;
        if (!pattern.empty()) find(0, false);
        show_search();
    } else if (c == 0x07) {
        end_search(false);
    } else if (c < 0x20 || c == 0x7F) {
        // The line found is drawn with the prompt again before the key acts.
        end_search(true);
        give_back(static_cast<int>(c));
    } else {
        pattern += c;
        find(found < 0 ? 0 : static_cast<size_t>(found), false);
        show_search();
    }
    *out = REDRAW_KEY;
    return 1;
}

void LineEditor::State::read_history_file() {
    history_read = true;
    std::vector<std::string> lines;
    owner->history_said(owner->history_.newest_lines(HISTORY_LINES, lines));
    HistEventW ev;
    for (const std::string& l : lines) {
        std::wstring w = decode(l.data(), l.size(), utf8);
        history_w(history, &ev, H_ENTER, w.c_str());
    }
    // A file that holds more lines, or more bytes than are read, is cut.
    if (owner->history_.in_use()) owner->history_said(owner->history_.cut(HISTORY_LINES));
}

void LineEditor::State::add_to_history(const std::wstring& wide, const std::string& bytes) {
    if (bytes.find_first_not_of(' ') == std::string::npos) return;
    HistEventW ev;
    // A line entered again right after itself is kept once.
    if (history_w(history, &ev, H_FIRST) == 0 && std::wcscmp(ev.str, wide.c_str()) == 0) return;
    history_w(history, &ev, H_ENTER, wide.c_str());
    if (owner->history_.in_use()) owner->history_said(owner->history_.append(bytes, HISTORY_LINES));
}

bool LineEditor::built_in() { return true; }

bool LineEditor::terminal_changed() { return terminal_event != 0; }

LineEditor::Result LineEditor::read_line(const char* shown, size_t shown_size, std::string& line) {
    line.clear();
    if (!state_) {
        state_ = std::make_unique<State>();
        State& s = *state_;
        s.owner = this;
        // The terminal's characters: only the character type follows the
        // user's locale (numbers are always written and read as in C). A
        // UTF-8 locale that is named but not installed is taken as C.UTF-8.
        // So is the C locale, which says nothing of the terminal's
        // characters (no locale set at all): typed UTF-8 text is drawn as
        // the characters it is, not as escaped bytes. Either way the line
        // delivers the bytes typed.
        bool utf8 = locale_is_utf8();
        const char* chosen = std::setlocale(LC_CTYPE, "");
        if (chosen == nullptr ? utf8
                              : std::strcmp(chosen, "C") == 0 || std::strcmp(chosen, "POSIX") == 0)
            utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
        s.utf8 = utf8 && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
        s.el = el_init("rill", stdin, stdout, stderr);
        s.history = history_winit();
        if (s.el == nullptr || s.history == nullptr) {
            state_.reset();
            return UNAVAILABLE;
        }
        HistEventW ev;
        history_w(s.history, &ev, H_SETSIZE, HISTORY_LINES);
        el_wset(s.el, EL_CLIENTDATA, static_cast<void*>(&s));
        el_wset(s.el, EL_EDITOR, L"emacs");
        el_wset(s.el, EL_HIST, history_w, s.history);
        el_wset(s.el, EL_GETCFN, get_char);
        el_wset(s.el, EL_PROMPT_ESC, prompt_of, PROMPT_LITERAL);
        if (completer_ != nullptr) {
            el_wset(s.el, EL_ADDFN, L"rill-complete", L"Complete a keyword or a variable name",
                    complete);
            el_wset(s.el, EL_BIND, L"^I", L"rill-complete", nullptr);
        } else {
            // Without completion a Tab is a character like any other.
            el_wset(s.el, EL_BIND, L"^I", L"ed-insert", nullptr);
        }
        el_wset(s.el, EL_ADDFN, L"rill-search", L"Search the history for a text", search);
        el_wset(s.el, EL_BIND, L"^R", L"rill-search", nullptr);
        el_wset(s.el, EL_ADDFN, L"rill-delete-or-end",
                L"End the input on an empty line, else delete the character under the cursor",
                delete_or_end);
        el_wset(s.el, EL_BIND, L"^D", L"rill-delete-or-end", nullptr);
        el_wset(s.el, EL_ADDFN, L"rill-redraw", L"Draw the line again where it is", redraw);
        const wchar_t redraw_key[] = {REDRAW_KEY, 0};
        el_wset(s.el, EL_BIND, redraw_key, L"rill-redraw", nullptr);
        // The user's own settings (~/.editrc) come last.
        el_source(s.el, nullptr);
    }
    State& s = *state_;
    if (!s.history_read) s.read_history_file();
    switch (s.make_prompt(shown, shown_size)) {
        case State::EMPTY: break;
        case State::DRAWN:
            // The editor draws its line from the left edge, prompt first:
            // the prompt is drawn again over itself.
            std::fputc('\r', stdout);
            break;
        case State::CANNOT: return UNEDITED;
    }
    std::fflush(stdout);
    s.interrupted = false;
    s.searching = false;
    int count = 0;
    const wchar_t* w;
    {
        // The window may have changed since the last line: its size is
        // taken once a change is seen, so that none goes unseen.
        TerminalWatch watch;
        terminal_event = 0;
        el_resize(s.el);
        s.columns = terminal_columns();
        w = el_wgets(s.el, &count);
    }
    if (w == nullptr || count <= 0) {
        if (s.interrupted || (count < 0 && errno == EINTR)) return INTERRUPT;
        return END;
    }
    std::wstring wide(w, static_cast<size_t>(count));
    if (!wide.empty() && wide.back() == L'\n') wide.pop_back();
    for (wchar_t c : wide) append_char(line, c);
    s.add_to_history(wide, line);
    return LINE;
}

#endif

LineEditor::LineEditor(ByteSource source, void* context)
    : source_(source), source_context_(context) {}

LineEditor::~LineEditor() = default;

void LineEditor::set_history_file(const std::string& path) {
    if (path.empty())
        history_.close();
    else
        history_said(history_.open(path));
}

void LineEditor::history_said(HistoryFile::Status status) {
    if (status != HistoryFile::REFUSED) return;
    std::fprintf(stderr, "rill: %s; the history is kept for this session only\n",
                 history_.problem().c_str());
}

void LineEditor::set_completer(Completer completer, void* context) {
    completer_ = completer;
    completer_context_ = context;
}

}  // namespace rill
