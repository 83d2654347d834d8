#include "core/options.hpp"

#include <cstring>

namespace rill {

const char VERSION[] = "0.1.0";

const char USAGE[] =
    "usage: rill [OPTIONS] [SCRIPT [ARGUMENTS...]]\n"
    "  With a script file, loads and runs it; args[\"1\"] holds the program path,\n"
    "  args[\"2\"] the script path and the further elements the arguments.\n"
    "  With no argument, starts the interactive calculator (type end to leave).\n"
    "  On a terminal the calculator edits lines (arrow keys, Home/End, Ctrl-A/E/K/U/W),\n"
    "  recalls earlier lines with Up/Down and Ctrl-R (kept in $XDG_STATE_HOME/rill/history,\n"
    "  else ~/.local/state/rill/history), completes keywords and names with Tab, shows\n"
    "  the message after ERROR; Ctrl-C clears the line or stops the running statement,\n"
    "  Ctrl-D on an empty line leaves. A script's input on a terminal is edited too.\n"
    "  rill --help     this text\n"
    "  rill --version  the version\n";

namespace {

// The value of "--name=value" when word is that option, else nullptr.
[[maybe_unused]] const char* option_value(const char* word, const char* name) {
    size_t n = std::strlen(name);
    if (std::strncmp(word, name, n) != 0 || word[n] != '=') return nullptr;
    return word + n + 1;
}

}  // namespace

Options parse_options(int argc, char** argv) {
    Options o;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        o.help = true;
        return o;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        o.version = true;
        return o;
    }
    int i = 1;
    for (; i < argc; i++) {
        const char* w = argv[i];
        if (std::strcmp(w, "--") == 0) {
            i++;
            break;
        }
        // Each option is one branch here; a word that is none of them is
        // the script.
        break;
    }
    if (i < argc) o.script = i;
    return o;
}

}  // namespace rill
