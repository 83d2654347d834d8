// Hands the entry the tools this rill was built with.
#include "tools/tool_entries.hpp"

#include "core/entry.hpp"
#include "tools/checker.hpp"
#include "tools/language_server.hpp"

namespace rill {

void register_tools() {
    ToolEntries tools;
    tools.check = check_scripts;
#ifdef RILL_LANGUAGE_SERVER
    tools.language_server = run_language_server;
#endif
    set_tool_entries(tools);
}

}  // namespace rill
