#include "tools/diagnosis.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "state/interpreter.hpp"
#include "tools/checker.hpp"

namespace rill {

namespace {

// A file read for the checker larger than this is not read.
constexpr int64_t MAX_CHECKED_BYTES = 16 << 20;
// How many imports the checker reads for one program.
constexpr int64_t MAX_CHECKED_IMPORTS = 4096;

}  // namespace

std::vector<Diagnosis> diagnose_text(Interpreter&, const std::string& path, const std::string& text,
                                     const std::string& base, const std::map<std::string, const std::string*>& open) {
    // A run opens its imports from the folder it was started in; the
    // server's own folder is taken back afterwards.
    int home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (home < 0) return {};
    struct Back {
        int fd;
        ~Back() {
            if (::fchdir(fd) != 0) {
                // the folder went away: relative names are no longer used
            }
            ::close(fd);
        }
    } back{home};
    if (!base.empty() && ::chdir(base.c_str()) != 0) return {};
    std::map<std::string, const std::string*> held;
    for (const auto& [name, body] : open) {
        held[name] = body;
        if (!base.empty() && name.size() > base.size() + 1 && name.compare(0, base.size(), base) == 0 &&
            name[base.size()] == '/')
            held[name.substr(base.size() + 1)] = body;
    }
    held[path] = &text;
    // Each check starts from a fresh interpreter, as a run of its own would.
    auto checking = std::make_unique<Interpreter>();
    checking->out.capture(true);
    checking->sandbox.memory_files = &held;
    // An import of /dev/stdin would read the editor's messages, a FIFO
    // would wait for ever, /dev/zero would be read up to the loader's
    // limit on every change: only regular files are read, and none beyond
    // what an editor holds.
    checking->sandbox.regular_files_only = true;
    checking->file_limits.bytes = MAX_CHECKED_BYTES;
    checking->file_limits.imports = MAX_CHECKED_IMPORTS;
    CheckSettings settings;
    settings.json = true;
    check_scripts(*checking, {path}, {path}, settings);
    std::string out(checking->out.captured(), checking->out.captured_size());
    // The array is the last thing written.
    size_t at = out.rfind("\n[");
    at = at == std::string::npos ? 0 : at + 1;
    nlohmann::json found = nlohmann::json::parse(out.substr(at), nullptr, false);
    std::vector<Diagnosis> list;
    if (!found.is_array()) return list;
    for (const nlohmann::json& f : found) {
        if (!f.is_object()) continue;
        Diagnosis d;
        d.file = f.value("file", "");
        d.line = std::max(0, f.value("line", 1) - 1);
        d.column = std::max(0, f.value("column", 1) - 1);
        d.end_line = std::max(d.line, f.value("end_line", d.line + 1) - 1);
        d.end_column = std::max(0, f.value("end_column", d.column + 1) - 1);
        if (d.end_line == d.line && d.end_column < d.column) d.end_column = d.column;
        d.error = f.value("severity", "error") == "error";
        d.code = f.value("code", "");
        d.message = f.value("message", "");
        list.push_back(std::move(d));
    }
    return list;
}

}  // namespace rill
