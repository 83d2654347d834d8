// Line input on a terminal: a line editor (libedit) for the blocking reads
// of a terminal, with cursor keys, history and completion. It only changes
// how a line is typed: what it delivers are the bytes of the typed line, as
// a plain read of the terminal would give them, and what the program wrote
// on the current line before the read (a prompt) stays in front of the
// typed text. Built without libedit, the editor is never made.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/history_file.hpp"

namespace rill {

class LineEditor {
public:
    // What a byte source gives besides a byte (0..255).
    static constexpr int END_OF_INPUT = -1;
    static constexpr int INTERRUPTED = -2;  // a read broken by Ctrl-C
    // A read broken because the window changed its size, or because the
    // process went on after a stop (Ctrl-Z, then fg: the shell may have
    // given the terminal other settings meanwhile).
    static constexpr int TERMINAL_CHANGED = -3;
    // The next byte typed, waiting for it.
    using ByteSource = int (*)(void* context);
    // Adds to out the words that complete word (the typed bytes before the
    // cursor); out may hold repeats, in any order.
    using Completer = void (*)(void* context, const std::string& word,
                               std::vector<std::string>& out);

    enum Result {
        LINE,         // a line was typed and ended with Enter
        END,          // Ctrl-D on an empty line, or the end of input
        INTERRUPT,    // Ctrl-C: the line was dropped
        UNAVAILABLE,  // the terminal cannot be edited: read it as it is
        UNEDITED,     // this line cannot be edited where the cursor is (after
                      // a location): read it as the terminal delivers it
    };

    // True when the build has line editing.
    static bool built_in();
    // True when the terminal is one the editor can draw on: TERM is set and
    // is not "dumb" (a terminal that cannot move its cursor, or a program
    // such as an editor's shell window that edits lines itself).
    static bool terminal_can_edit();
    // True while the editor reads and its terminal changed (a byte source
    // waiting for a byte then gives TERMINAL_CHANGED).
    static bool terminal_changed();

    LineEditor(ByteSource source, void* context);
    ~LineEditor();
    LineEditor(const LineEditor&) = delete;
    LineEditor& operator=(const LineEditor&) = delete;

    // Where the history is kept across runs: read when the first line is
    // read, each entered line appended, cut to HISTORY_LINES lines. Empty:
    // the history lasts as long as the process. A file that cannot be read
    // or written is skipped silently; one that is not private (see
    // HistoryFile) is not used, and one line on standard error says so.
    void set_history_file(const std::string& path);
    void set_completer(Completer completer, void* context);

    // Reads one line into line (replacing it), without its line end.
    // shown/shown_size: what the terminal shows of its current line, kept
    // in front of the typed text while editing.
    Result read_line(const char* shown, size_t shown_size, std::string& line);

    static constexpr int HISTORY_LINES = 1000;

    struct State;

private:
    std::unique_ptr<State> state_;
    ByteSource source_;
    void* source_context_;
    Completer completer_ = nullptr;
    void* completer_context_ = nullptr;
    HistoryFile history_;
    void history_said(HistoryFile::Status status);
};

// The calculator's history file: $XDG_STATE_HOME/rill/history, else
// $HOME/.local/state/rill/history; empty when neither is set (or not an
// absolute path).
std::string default_history_file();

}  // namespace rill
