// Fuzz target: the input bytes are what an editor writes to `rill --lsp`.
// They are given to the language server as its standard input (a memory
// file it reads to the end), its answers go to /dev/null and its line on
// standard error (for a broken frame header) too. The server is confined
// to a scratch workspace made once per process (a few scripts that import
// each other, a folder below): a rootUri, a document or an import folder
// outside it is taken for no file at all, so the workspace scan and the
// checker's imports stay inside it whatever the input names.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "state/interpreter.hpp"
#include "tools/language_server.hpp"

namespace {

// The seed corpus names this folder in its rootUri and document URIs.
const char WORKSPACE[] = "/tmp/rill-lsp-fuzz";

const struct {
    const char* name;
    const char* text;
} FILES[] = {
    {"lib.rill", "@square x\n  this=x*x\n_@\nlimit=10\n"},
    {"main.rill", "import lib.rill\nfor i=1 to 3\n  square i\n  print square\nnext i\ngoto done:\ndone:\n"},
    {"cycle.rill", "import cycle.rill\nimport sub/other.rill\nx=1\n"},
    {"sub/other.rill", "import ../cycle.rill\nif x then\n  y=2\nendif\n"},
    {"sjis.rill", "\x93\xfa\x96\x7b=1\nprint \"\x93\xfa\x96\x7b\"\n"},
};

int null_fd = -1;
int home_fd = -1;

void put(const std::string& path, const char* text) {
    // Written under a new name and renamed, so workers made at the same
    // time never see half a file.
    std::string tmp = path + ".new" + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) std::abort();
    size_t n = std::char_traits<char>::length(text);
    if (::write(fd, text, n) != static_cast<ssize_t>(n)) std::abort();
    ::close(fd);
    if (::rename(tmp.c_str(), path.c_str()) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::mkdir(WORKSPACE, 0755);
    ::mkdir((std::string(WORKSPACE) + "/sub").c_str(), 0755);
    for (const auto& f : FILES) put(std::string(WORKSPACE) + "/" + f.name, f.text);
    null_fd = ::open("/dev/null", O_WRONLY);
    home_fd = ::open(".", O_RDONLY | O_DIRECTORY);
    if (null_fd < 0 || home_fd < 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int input = ::memfd_create("lsp-input", MFD_CLOEXEC);
    if (input < 0) std::abort();
    for (size_t done = 0; done < size;) {
        ssize_t n = ::write(input, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
    if (::lseek(input, 0, SEEK_SET) != 0) std::abort();

    auto in = std::make_unique<rill::Interpreter>();
    in->out.capture(true);
    in->sandbox.file_root = WORKSPACE;
    rill::run_language_server(*in, input, null_fd, null_fd);
    ::close(input);
    // The checker starts a run in the workspace folder; the fuzzer's own
    // relative paths need the folder it was started in.
    if (::fchdir(home_fd) != 0) std::abort();
    return 0;
}
