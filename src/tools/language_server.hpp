// rill --lsp: a language server over standard input and output (JSON-RPC
// with Content-Length framing), for editors: diagnostics from the checker,
// hover from the reference, completion, definitions, references, rename,
// the outline and folding.
#pragma once

namespace rill {

struct Interpreter;

// Serves requests read from in_fd, answering on out_fd, until the exit
// notification or the end of the input. Gives the process's exit status:
// 0 after a shutdown request (or at the end of the input), 1 for exit
// without shutdown or a broken frame header (which is named on standard
// error, err_fd).
int run_language_server(Interpreter& in, int in_fd, int out_fd, int err_fd = 2);

}  // namespace rill
