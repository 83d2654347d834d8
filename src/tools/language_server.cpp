// The language server. One request at a time, on the main thread: each
// message is read whole (its Content-Length header, a blank line, the JSON
// body), answered, and the next read. Documents the editor has open are
// kept as it sent them (UTF-8, whole-text changes); every other file of a
// program (what a document imports, what imports it in the workspace) is
// read from disk, Shift-JIS files shown as UTF-8.
#include "tools/language_server.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <climits>
#include <stdexcept>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/interpreter.hpp"
#include "core/options.hpp"
#include "platform/encoding.hpp"
#include "tools/diagnosis.hpp"
#include "tools/reference_index.hpp"
#include "tools/source_index.hpp"
#include "state/statements.hpp"

namespace rill {

// Binary search, so REFERENCE_ENTRIES has to stay sorted by word in the byte order string_view
// compares with; an entry out of place can become unfindable.
const ReferenceEntry* find_reference(std::string_view word) {
    const ReferenceEntry* end = REFERENCE_ENTRIES + REFERENCE_ENTRY_COUNT;
    const ReferenceEntry* e = std::lower_bound(REFERENCE_ENTRIES, end, word, [](const ReferenceEntry& a, std::string_view w) {
        return std::string_view(a.word) < w;
    });
    // lower_bound gives the first entry not less than word, which for an unknown word is merely
    // its neighbour, so the entry has to be compared before it counts as found.
    return e != end && std::string_view(e->word) == word ? e : nullptr;
}

namespace {

using json = nlohmann::json;

// JSON-RPC's error codes, and the one LSP adds for a request it refuses.
constexpr int PARSE_ERROR = -32700;
constexpr int INVALID_REQUEST = -32600;
constexpr int METHOD_NOT_FOUND = -32601;
constexpr int INVALID_PARAMS = -32602;
constexpr int INTERNAL_ERROR = -32603;
constexpr int REQUEST_FAILED = -32803;

// A frame larger than this is taken for a broken header.
constexpr size_t MAX_FRAME = 64u << 20;
// A file read from disk larger than this is left out of a program.
constexpr off_t MAX_FILE = 16 << 20;
// How many files of the workspace are looked at for importers.
constexpr size_t MAX_WORKSPACE_FILES = 4000;
// How many folder entries a scan of the workspace looks at.
constexpr size_t MAX_WORKSPACE_ENTRIES = 50000;
// How long the list of the workspace's script files is taken as it was.
constexpr std::chrono::seconds WORKSPACE_RESCAN{2};

void say(int fd, const std::string& text) {
    std::string line = "rill: language server: " + text + "\n";
    // One attempt, with the result dropped: this text is for a person reading standard error, and
    // the protocol on the other descriptor does not depend on it.
    ssize_t ignored = ::write(fd, line.data(), line.size());
    (void)ignored;
}

// A header line as it may be shown on standard error: bytes that are no
// printable ASCII written as \xHH, at most 80 of them.
std::string printable(const std::string& line) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string out;
    // The limit counts bytes read, not characters written: 80 unprintable bytes come out as 320
    // characters, and a tab, for example, as \x09.
    for (size_t k = 0; k < line.size() && k < 80; k++) {
        unsigned char c = static_cast<unsigned char>(line[k]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    if (line.size() > 80) out += "...";
    return out;
}

// Reads framed messages from a descriptor.
class FrameReader {
public:
    explicit FrameReader(int fd) : fd_(fd) {}
    enum Result { MESSAGE, END, BROKEN };

    // Reads header lines up to the blank one, then exactly Content-Length bytes into body. END is
    // given only when the input stops between two messages; a stop inside one is BROKEN, with the
    // reason in problem. After BROKEN the start of the next message is unknown, so the caller
    // cannot go on reading.
    Result next(std::string& body, std::string& problem) {
        size_t length = 0;
        bool have_length = false;
        bool first = true;
        for (;;) {
            std::string line;
            if (!read_line(line)) {
                // Both tests are needed: an input that stops after some bytes of a first header
                // line, or after a complete header line, has cut a message short and is not a
                // normal end.
                if (first && line.empty()) return END;
                problem = "the input ended inside a message header";
                return BROKEN;
            }
            first = false;
            if (line.empty()) break;
            size_t colon = line.find(':');
            if (colon == std::string::npos) {
                problem = "a header line without a colon";
                return BROKEN;
            }
            std::string name = line.substr(0, colon);
            // Header names are compared without regard to case, as in HTTP, so "content-length"
            // and "Content-Length" are the same. Other headers, such as Content-Type, are skipped.
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            if (name != "content-length") continue;
            // The value may have blanks and tabs around it, as in HTTP.
            size_t k = colon + 1, end = line.size();
            while (k < end && (line[k] == ' ' || line[k] == '\t')) k++;
            while (end > k && (line[end - 1] == ' ' || line[end - 1] == '\t')) end--;
            // Without this test the digit loop below would run zero times and an empty value would
            // pass as a length of 0.
            if (k == end) {
                problem = "an empty Content-Length";
                return BROKEN;
            }
            size_t value = 0;
            for (; k < end; k++) {
                // Testing value before it grows keeps the multiplication from overflowing: it is
                // at most 67108864 here, so the next step gives at most 671088649. A value that
                // passes the limit with its last digit leaves the loop unnoticed, which is why the
                // limit is tested once more after it.
                if (line[k] < '0' || line[k] > '9' || value > MAX_FRAME) {
                    problem = "a Content-Length that is no length: " + printable(line);
                    return BROKEN;
                }
                value = value * 10 + static_cast<size_t>(line[k] - '0');
            }
            if (value > MAX_FRAME) {
                problem = "a Content-Length beyond 64 MiB";
                return BROKEN;
            }
            // Two lengths that differ leave the message's end unknown.
            if (have_length && value != length) {
                problem = "two Content-Length headers that differ";
                return BROKEN;
            }
            length = value;
            have_length = true;
        }
        if (!have_length) {
            problem = "a message header without Content-Length";
            return BROKEN;
        }
        // The body is taken from what the buffer already holds before more is read. With a length
        // of 100 and 30 bytes waiting, 30 are taken, fill() is called, and at most 70 of the new
        // bytes are taken; the rest stays in buf_ as the start of the next message.
        body.clear();
        while (body.size() < length) {
            if (pos_ == buf_.size() && !fill()) {
                problem = "the input ended inside a message body";
                return BROKEN;
            }
            size_t take = std::min(length - body.size(), buf_.size() - pos_);
            body.append(buf_, pos_, take);
            pos_ += take;
        }
        return MESSAGE;
    }

private:
    // Drops the bytes already consumed, then appends one read's worth. Unread bytes are kept, so a
    // header line cut between two reads joins up again. False means the end of the input or a read
    // error; the callers treat the two alike.
    bool fill() {
        if (pos_ > 0) {
            buf_.erase(0, pos_);
            pos_ = 0;
        }
        char chunk[65536];
        for (;;) {
            ssize_t n = ::read(fd_, chunk, sizeof chunk);
            // A signal that interrupts the read is not an end of the input, so the read is simply
            // repeated.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            buf_.append(chunk, static_cast<size_t>(n));
            return true;
        }
    }

    // One header line without its CR LF (a bare LF is taken too); false at
    // the end of the input, with what was read in line.
    bool read_line(std::string& line) {
        for (;;) {
            size_t lf = buf_.find('\n', pos_);
            if (lf != std::string::npos) {
                line.assign(buf_, pos_, lf - pos_);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                pos_ = lf + 1;
                return true;
            }
            // Bounds what is buffered while no line end is found. The line is set to something not
            // empty on purpose: next() would take false with an empty first line for a normal end
            // of the input.
            if (buf_.size() - pos_ > 65536) {
                line = "x";  // a header line this long is broken
                return false;
            }
            if (!fill()) {
                line.assign(buf_, pos_, std::string::npos);
                return false;
            }
        }
    }

    int fd_;
    // Bytes read from fd_; those before pos_ are consumed, those from pos_ on are still to be
    // handed out. pos_ never passes buf_.size(), and fill() sets it back to 0 when it cuts the
    // consumed part off.
    std::string buf_;
    size_t pos_ = 0;
};

// Loops because a write to a pipe may accept only part of the bytes, and a frame written in part
// would leave the client waiting for the rest. An error ends the loop without a report to the
// caller.
void write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

void send(int fd, const json& message) {
    // The replace handler matters: by default dump() throws on a string that is not valid UTF-8,
    // and texts and names from files can end up in a message. Content-Length is taken from the
    // dumped body, since it counts bytes and not characters.
    std::string body = message.dump(-1, ' ', false, json::error_handler_t::replace);
    write_all(fd, "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

// ---- file names and URIs

std::string uri_to_path(const std::string& uri) {
    // Any other scheme, such as an unsaved "untitled:" document, gives "", which the callers treat
    // as no document.
    if (uri.rfind("file://", 0) != 0) return "";
    std::string path;
    size_t k = 7;
    // file://host/path: only the local host (empty or localhost) is a path here
    if (uri.compare(k, 9, "localhost") == 0) k += 9;
    // Undoes percent escapes byte by byte: "/my%20file" becomes "/my file", and the escapes of a
    // multi-byte character come back as its bytes in order. A percent sign without two hex digits
    // after it is kept as it stands.
    for (; k < uri.size(); k++) {
        char c = uri[k];
        if (c == '%' && k + 2 < uri.size() && std::isxdigit(static_cast<unsigned char>(uri[k + 1])) &&
            std::isxdigit(static_cast<unsigned char>(uri[k + 2]))) {
            path += static_cast<char>(std::stoi(uri.substr(k + 1, 2), nullptr, 16));
            k += 2;
        } else {
            path += c;
        }
    }
    return path;
}

std::string path_to_uri(const std::string& path) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // Works on bytes, so a character beyond ASCII gives one escape for each of its UTF-8 bytes: C3
    // A9 becomes %C3%A9. The slash stays unescaped because it separates the path's parts.
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~", c) != nullptr) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += HEX[c >> 4];
            uri += HEX[c & 15];
        }
    }
    return uri;
}

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    // "/w/a.rill" gives "/w", "/a.rill" gives "/" rather than an empty string, and a bare "a.rill"
    // gives ".".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool is_file(const std::string& path, long long* stamp = nullptr) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // The modification time in nanoseconds, which index_of() compares to see whether a file
    // changed. stamp is written only when the result is true.
    if (stamp != nullptr) *stamp = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return true;
}

// A file's text as an editor shows it: UTF-8 as it is, anything else read
// as Shift-JIS.
bool read_source(const std::string& path, std::string& text) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MAX_FILE) return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::string bytes;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
    std::fclose(f);
    Utf8Check check;
    check.feed(bytes.data(), bytes.size());
    // A file of nothing but ASCII is passed through whatever the UTF-8 check makes of it, so the
    // converter sees only files that hold other bytes.
    bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii || check.looks_utf8()) {
        text = std::move(bytes);
        return true;
    }
    // Room for the worst growth: a half-width katakana is one byte in Shift-JIS and three in
    // UTF-8. The string is then cut to the length the conversion returns.
    text.assign(bytes.size() * 3 + 1, '\0');
    text.resize(convert_text(Direction::TO_UTF8, bytes.data(), bytes.size(), text.data(), text.size()));
    return true;
}

// ---- positions

// The client's column of byte offset byte in line: UTF-16 code units, or
// bytes when UTF-8 positions were agreed.
int client_column(const std::string& line, int byte, bool utf8) {
    int end = std::clamp(byte, 0, static_cast<int>(line.size()));
    if (utf8) return end;
    // A character of four UTF-8 bytes lies beyond U+FFFF and takes two UTF-16 units; every shorter
    // one takes one. In "aあ😀b" the b is at byte 1 + 3 + 4 = 8 and at column 1 + 1 + 2 = 4. An
    // offset inside a character counts that whole character, and a stray continuation byte counts
    // as one unit.
    int units = 0;
    for (int k = 0; k < end;) {
        unsigned char c = static_cast<unsigned char>(line[static_cast<size_t>(k)]);
        int len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        units += len == 4 ? 2 : 1;
        k += len;
    }
    return units;
}

// The byte offset in line of the client's column.
int byte_column(const std::string& line, int column, bool utf8) {
    if (column <= 0) return 0;
    if (utf8) return std::min(column, static_cast<int>(line.size()));
    int units = 0;
    size_t k = 0;
    // The reverse of client_column(): column 4 of "aあ😀b" gives byte 8. A column that falls between
    // the two units of a pair, 3 in that line, moves on to the end of the character, so the result
    // does not split it. A column past the end gives the line's size.
    while (k < line.size() && units < column) {
        unsigned char c = static_cast<unsigned char>(line[k]);
        size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        units += len == 4 ? 2 : 1;
        k = std::min(line.size(), k + len);
    }
    return static_cast<int>(k);
}

// A line or character number of a position: an integer, held to the range
// of int (anything beyond is past every end anyway); a number with a
// fraction, or no number, is a malformed request.
int coordinate(const json& v) {
    // The unsigned case comes first because is_number_integer() is true for unsigned numbers as
    // well, and reading a huge one as signed would turn it negative instead of holding it to
    // INT_MAX.
    if (v.is_number_unsigned()) return static_cast<int>(std::min<json::number_unsigned_t>(v.get<json::number_unsigned_t>(), INT_MAX));
    if (v.is_number_integer())
        return static_cast<int>(std::clamp<json::number_integer_t>(v.get<json::number_integer_t>(), INT_MIN, INT_MAX));
    // handle() turns this into an INVALID_PARAMS answer for a request; for a notification, which
    // has no id to answer, it just ends the processing.
    throw std::invalid_argument("a position's line and character are integers");
}

// A document's version: an integer, or the one given when there is none.
long long version_of(const json& document, long long otherwise) {
    if (!document.is_object() || !document.contains("version")) return otherwise;
    const json& v = document["version"];
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<long long>();
    return otherwise;
}

// The group a name's uses belong to: a subroutine and the variable its
// result lands in are one name; a label is a name of its own.
bool same_symbol(const NameUse& a, NameKind kind, const std::string& name, bool subroutine) {
    if (a.name != name) return false;
    if (kind == NameKind::LABEL) return a.kind == NameKind::LABEL;
    if (a.kind == NameKind::LABEL) return false;
    // With subroutine set, the variable "area" and the subroutine "area" are one symbol, whichever
    // of the two the cursor is on; without it the kinds have to agree. A label "area" has been
    // ruled out above in either case.
    return subroutine || a.kind == kind;
}

// Holds the whole state of a session. handle() sorts a message into a request, which gets one
// answer, or a notification, which changes open_ and publishes diagnostics. The answers are
// computed from SourceIndex objects that index_of() makes on demand, from the editor's text if the
// document is open, else from disk. Nothing is locked, since one thread handles one message at a
// time.
class Server {
public:
    // An empty file_root means no confinement; confined() then refuses only paths with a zero
    // byte.
    Server(Interpreter& in, int out_fd) : in_(in), out_(out_fd), confine_(in.sandbox.file_root) {}

    // Handles one message; false when the server is to stop (exit).
    bool handle(const std::string& body) {
        // With exceptions turned off, a text that does not parse gives a discarded value. Its id
        // cannot be known, so the error goes out with a null id.
        json message = json::parse(body, nullptr, false);
        if (message.is_discarded()) {
            respond_error(nullptr, PARSE_ERROR, "the message is not valid JSON");
            return true;
        }
        if (!message.is_object()) {
            respond_error(nullptr, INVALID_REQUEST, "a message is a JSON object (batches are not taken)");
            return true;
        }
        // A request's id is a number or a string; anything else is answered
        // as an invalid request with a null id (never echoed: an id nested
        // deep enough would not even be written back).
        bool request = message.contains("id");
        json id = nullptr;
        if (request) {
            const json& given = message["id"];
            if (given.is_number() || given.is_string()) {
                id = given;
            } else if (!given.is_null()) {
                respond_error(nullptr, INVALID_REQUEST, "a request's id is a number or a string");
                return true;
            }
        }
        // An id without any method marks a response, and is ignored because the server sends no
        // requests of its own. A method that is not a string, or a message with neither id nor
        // method, is answered as an invalid request.
        if (!message.contains("method") || !message["method"].is_string()) {
            if (request && !message.contains("method")) return true;  // a response to nothing the server asked
            respond_error(id, INVALID_REQUEST, "a request needs a method");
            return true;
        }
        std::string method = message["method"];
        // Missing params become an empty object, so the handlers can look keys up without testing
        // for their presence first; a key they require then fails in at(), which is reported as
        // malformed parameters.
        json params = message.contains("params") ? message["params"] : json::object();
        // Looked at before shut_down_, because exit is the one message that still counts after
        // shutdown. The exit status is 0 only if a shutdown request came first.
        if (method == "exit") {
            status_ = shut_down_ ? 0 : 1;
            return false;
        }
        try {
            if (shut_down_) {
                // after shutdown only exit is heeded
                if (request) respond_error(id, INVALID_REQUEST, "the server is shut down");
            } else if (request) {
                request_method(method, id, params);
            } else {
                notification(method, params);
            }
        } catch (const json::exception& e) {
            // The handlers read parameters with at() and plain conversions and leave it to this
            // catch to report a missing key or a wrong type. The two narrower catches have to
            // precede std::exception, a base of both, or each such error would be reported as
            // internal.
            if (request) respond_error(id, INVALID_PARAMS, std::string("malformed parameters: ") + e.what());
        } catch (const std::invalid_argument& e) {
            if (request) respond_error(id, INVALID_PARAMS, std::string("malformed parameters: ") + e.what());
        } catch (const std::exception& e) {
            if (request) respond_error(id, INTERNAL_ERROR, std::string("the request failed: ") + e.what());
        }
        return true;
    }

    int status() const { return status_; }
    void input_ended() { status_ = 0; }

private:
    // A document the editor has open. index is null whenever text has changed since the last
    // indexing; index_of() fills it again on the next use, so whoever changes text has to reset
    // it.
    struct Document {
        std::string text;
        long long version = 0;
        std::shared_ptr<SourceIndex> index;
    };
    // The cached index of a file on disk. stamp is the modification time the index was made from;
    // a different time makes index_of() read the file again.
    struct DiskFile {
        long long stamp = 0;
        std::shared_ptr<SourceIndex> index;
    };

    // A path the server may read, or "": one holding a zero byte never is;
    // in a sandbox (the fuzzer's) only what lies below its folder.
    std::string confined(const std::string& path) const {
        // The C file functions stop at a zero byte, so a path holding one would be checked as one
        // name and opened as another.
        if (path.find('\0') != std::string::npos) return "";
        if (confine_.empty()) return path;
        // The character after the prefix matters: with the folder "/w", "/w/a" passes but "/wx/a"
        // does not, although both begin with "/w". The loop below then refuses a whole ".."
        // component, as in "/w/../a", while a name such as "/w/..a" is allowed.
        if (path.compare(0, confine_.size(), confine_) != 0 ||
            (path.size() > confine_.size() && path[confine_.size()] != '/'))
            return "";
        for (size_t k = path.find("/.."); k != std::string::npos; k = path.find("/..", k + 1))
            if (k + 3 == path.size() || path[k + 3] == '/') return "";
        return path;
    }

    // A URI that is not a file's and a path outside the sandbox both come out as "". No open
    // document has that key, since didOpen returns early on it, so lookups with it find nothing.
    std::string path_of(const std::string& uri) const { return confined(uri_to_path(uri)); }

    void respond(const json& id, const json& result) { send(out_, {{"jsonrpc", "2.0"}, {"id", id}, {"result", result}}); }

    void respond_error(const json& id, int code, const std::string& message) {
        send(out_, {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
    }

    void notify(const std::string& method, const json& params) {
        send(out_, {{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
    }

    void request_method(const std::string& method, const json& id, const json& params) {
        if (method == "initialize") return respond(id, initialize(params));
        if (method == "shutdown") {
            shut_down_ = true;
            return respond(id, nullptr);
        }
        if (method == "textDocument/hover") return respond(id, hover(params));
        if (method == "textDocument/completion") return respond(id, completion(params));
        if (method == "textDocument/definition") return respond(id, definition(params));
        if (method == "textDocument/references") return respond(id, references(params));
        if (method == "textDocument/rename") {
            // Tells a rename that is declined for a reason from one that succeeds: a refusal goes
            // to the user as a REQUEST_FAILED error with its text, and the returned edit is
            // dropped.
            std::string refusal;
            json edit = rename(params, refusal);
            if (!refusal.empty()) return respond_error(id, REQUEST_FAILED, refusal);
            return respond(id, edit);
        }
        if (method == "textDocument/documentSymbol") return respond(id, symbols(params));
        if (method == "textDocument/foldingRange") return respond(id, folding(params));
        respond_error(id, METHOD_NOT_FOUND, "rill's language server does not support " + method);
    }

    void notification(const std::string& method, const json& params) {
        if (method == "textDocument/didOpen") {
            const json& doc = params.at("textDocument");
            std::string path = path_of(doc.at("uri"));
            if (path.empty()) return;
            Document& d = open_[path];
            d.text = doc.at("text");
            d.version = version_of(doc, 0);
            // The index belongs to the old text if the document was already open; publish() and
            // the later requests need one made from the new text.
            d.index.reset();
            publish(path);
        } else if (method == "textDocument/didChange") {
            std::string path = path_of(params.at("textDocument").at("uri"));
            auto it = open_.find(path);
            if (it == open_.end()) return;
            // The changes apply one after another: the positions in each refer to the text the
            // previous one left, which is why a change with a range indexes the text afresh.
            for (const json& change : params.at("contentChanges")) {
                if (change.contains("range")) {
                    apply_range_change(it->second, change);
                } else {
                    it->second.text = change.at("text");
                }
            }
            it->second.version = version_of(params.at("textDocument"), it->second.version + 1);
            it->second.index.reset();
            publish(path);
        } else if (method == "textDocument/didClose") {
            std::string path = path_of(params.at("textDocument").at("uri"));
            // With the document gone from open_, later requests read the file from disk. The
            // diagnostics its checks had put on other files are withdrawn too.
            if (open_.erase(path) > 0) clear_published(path);
        }
    }

    // An incremental change, for a client that sends one although the
    // server asked for whole texts.
    void apply_range_change(Document& d, const json& change) {
        SourceIndex lines = index_source(d.text);
        auto offset = [&](const json& pos) {
            int line_number = coordinate(pos.at("line"));
            size_t line = line_number < 0 ? 0 : static_cast<size_t>(line_number);
            int character = coordinate(pos.at("character"));
            size_t at = 0;
            // lines end as the index ends them: LF, CR LF or a lone CR
            for (size_t n = 0; n < line && at < d.text.size(); n++) {
                size_t end = d.text.find_first_of("\r\n", at);
                if (end == std::string::npos) {
                    at = d.text.size();
                    break;
                }
                bool pair = d.text[end] == '\r' && end + 1 < d.text.size() && d.text[end + 1] == '\n';
                at = end + (pair ? 2 : 1);
            }
            std::string this_line = line < lines.lines.size() ? lines.lines[line] : "";
            return std::min(d.text.size(), at + static_cast<size_t>(byte_column(this_line, character, utf8_)));
        };
        // Both ends are computed before the text is touched, since the replacement moves
        // everything after it. Ends given in the wrong order are swapped, because to - from would
        // otherwise wrap around.
        size_t from = offset(change.at("range").at("start")), to = offset(change.at("range").at("end"));
        if (to < from) std::swap(from, to);
        d.text.replace(from, to - from, change.at("text").get<std::string>());
    }

    json initialize(const json& params) {
        // The first of rootUri, rootPath and the first workspace folder that gives a usable path
        // becomes the root. One that confined() refuses counts as absent, so the next is tried.
        // With none, files are looked up beside the importing file and no workspace is scanned.
        if (params.contains("rootUri") && params["rootUri"].is_string()) root_ = path_of(params["rootUri"]);
        if (root_.empty() && params.contains("rootPath") && params["rootPath"].is_string()) root_ = confined(params["rootPath"]);
        if (params.contains("workspaceFolders") && params["workspaceFolders"].is_array() &&
            !params["workspaceFolders"].empty() && root_.empty())
            root_ = path_of(params["workspaceFolders"][0].value("uri", ""));
        if (params.contains("initializationOptions") && params["initializationOptions"].is_object()) {
            const json& o = params["initializationOptions"];
            if (o.contains("importFolder") && o["importFolder"].is_string()) import_root_ = confined(o["importFolder"]);
        }
        // Forces a new walk on the next use, since a list made earlier may belong to another root
        // folder.
        scanned_ = false;
        utf8_ = false;
        if (params.contains("capabilities")) {
            const json& c = params["capabilities"];
            if (c.contains("general") && c["general"].contains("positionEncodings")) {
                // UTF-8 positions are used only if the client offers them; UTF-16 is what LSP
                // prescribes otherwise. The choice is sent back as positionEncoding below, and
                // both sides have to count columns the same way from then on.
                for (const json& e : c["general"]["positionEncodings"])
                    if (e.is_string() && e == "utf-8") utf8_ = true;
            }
        }
        // The value 1 for change asks the client to send whole texts rather than ranges.
        json capabilities = {
            {"positionEncoding", utf8_ ? "utf-8" : "utf-16"},
            {"textDocumentSync", {{"openClose", true}, {"change", 1}}},
            {"hoverProvider", true},
            {"completionProvider", {{"triggerCharacters", json::array({" ", "."})}}},
            {"definitionProvider", true},
            {"referencesProvider", true},
            {"renameProvider", true},
            {"documentSymbolProvider", true},
            {"foldingRangeProvider", true},
        };
        return {{"capabilities", capabilities}, {"serverInfo", {{"name", "rill"}, {"version", std::string(VERSION)}}}};
    }

    // ---- documents and programs

    std::shared_ptr<SourceIndex> index_of(const std::string& path) {
        // An open document hides the file on disk, so unsaved edits are what gets indexed. The
        // result is shared: a caller that keeps the pointer keeps its index intact even when a
        // later change or reread puts a new one in the cache.
        auto it = open_.find(path);
        if (it != open_.end()) {
            if (!it->second.index) it->second.index = std::make_shared<SourceIndex>(index_source(it->second.text));
            return it->second.index;
        }
        long long stamp = 0;
        if (!is_file(path, &stamp)) return nullptr;
        DiskFile& f = disk_[path];
        // A file is read and indexed again only when its modification time differs from the cached
        // one. That makes it affordable to walk a whole workspace's imports for a single request.
        if (!f.index || f.stamp != stamp) {
            std::string text;
            if (!read_source(path, text)) return nullptr;
            f.index = std::make_shared<SourceIndex>(index_source(text));
            f.stamp = stamp;
        }
        return f.index;
    }

    // The index of a file looked at a moment before: a file removed or
    // grown past the limit since then (an editor's workspace changes under
    // it) has no index now, and is taken for an empty one.
    const SourceIndex& indexed(const std::string& path) {
        static const SourceIndex empty;
        std::shared_ptr<SourceIndex> index = index_of(path);
        if (!index) return empty;
        // Keeps the index alive after the local pointer is gone. The next call replaces it, so a
        // returned reference should be used up before indexed() is called again.
        held_ = index;
        return *held_;
    }

    // The file an import line of from names, or "" when none exists: from
    // the import folder given, else the workspace folder, else the
    // importing file's own folder.
    std::string resolve(const std::string& from, const std::string& target) {
        if (target.empty()) return "";
        if (target[0] == '/') return is_file(confined(target)) ? confined(target) : "";
        for (const std::string& base : {import_root_, root_, folder_of(from)}) {
            if (base.empty()) continue;
            std::string path = confined(base + "/" + target);
            if (path.empty()) continue;
            // A document that is open counts as existing even if it was never saved. The first
            // folder that has the target wins, so a file in the import folder hides one of the
            // same name beside the importing file.
            if (is_file(path) || open_.count(path) > 0) return path;
        }
        return "";
    }

    void imports_of(const std::string& path, std::set<std::string>& seen, int depth = 0) {
        // seen is both the result and the guard against import cycles: a path already in it is not
        // entered again. The path goes in before its index is looked up, so a file that cannot be
        // read is still listed, and callers have to expect index_of() to give null.
        if (depth > 64 || !seen.insert(path).second) return;
        std::shared_ptr<SourceIndex> index = index_of(path);
        if (!index) return;
        for (const ImportLine& im : index->imports) {
            std::string target = resolve(path, im.target);
            if (!target.empty()) imports_of(target, seen, depth + 1);
        }
    }

    // The script files below folder, at most MAX_WORKSPACE_FILES of them
    // from at most MAX_WORKSPACE_ENTRIES entries looked at (a folder of a
    // million other files costs no more than that), links not followed.
    void rill_files(const std::string& folder, std::vector<std::string>& out, int depth) {
        // One counter for the whole walk, passed down by reference. A counter for each folder
        // would let the limit apply anew in every subfolder.
        size_t looked = 0;
        rill_files(folder, out, depth, looked);
    }

    void rill_files(const std::string& folder, std::vector<std::string>& out, int depth, size_t& looked) {
        if (depth > 8 || out.size() >= MAX_WORKSPACE_FILES || looked >= MAX_WORKSPACE_ENTRIES ||
            confined(folder).empty())
            return;
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) return;
        while (dirent* e = ::readdir(dir)) {
            // Leaves the loop rather than the function, so that closedir() still runs; the same
            // goes for the limit on files below.
            if (++looked >= MAX_WORKSPACE_ENTRIES) break;
            std::string name = e->d_name;
            if (name.empty() || name[0] == '.' || name == "node_modules") continue;
            std::string path = folder + "/" + name;
            struct stat st;
            // lstat() describes a link itself, so a link is neither a folder nor a regular file
            // here and is passed over. A link to a parent folder therefore cannot send the walk in
            // circles.
            if (::lstat(path.c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                rill_files(path, out, depth + 1, looked);
            } else if (S_ISREG(st.st_mode) && name.size() > 5 && name.compare(name.size() - 5, 5, ".rill") == 0) {
                out.push_back(path);
            }
            if (out.size() >= MAX_WORKSPACE_FILES) break;
        }
        ::closedir(dir);
    }

    // The script files of the workspace folder. The folder is walked again
    // once the last walk is WORKSPACE_RESCAN old, not for every request: in
    // a folder as large as a home a walk takes a good part of a second.
    // What the files hold is read again whenever they change.
    const std::vector<std::string>& workspace_files() {
        auto now = std::chrono::steady_clock::now();
        // A steady clock is used so that setting the system time neither freezes the list nor
        // forces walks. A script file just created can stay unlisted for up to two seconds unless
        // the editor has it open.
        if (!scanned_ || now - scanned_at_ >= WORKSPACE_RESCAN) {
            workspace_.clear();
            if (!root_.empty()) rill_files(root_, workspace_, 0);
            scanned_ = true;
            scanned_at_ = now;
        }
        return workspace_;
    }

    // Every file of the programs path belongs to: path, what imports it in
    // the workspace (or among the open documents), and what all of those
    // import.
    std::vector<std::string> program_of(const std::string& path) {
        // A copy, because the open documents are added to it and must not end up in the cached
        // list.
        std::vector<std::string> candidates = workspace_files();
        for (const auto& [p, d] : open_) candidates.push_back(p);
        std::set<std::string> tops = {path};
        for (const std::string& c : candidates) {
            // A fresh set for each candidate, since the question is whether this one file reaches
            // path. If main imports a and b, then for a the tops are a and main, and the result is
            // a, b and main. A file that imports only b is not added, because it does not reach a.
            std::set<std::string> reached;
            imports_of(c, reached);
            if (reached.count(path) > 0) tops.insert(c);
        }
        std::set<std::string> files;
        // Here the set is shared, so what several tops import is walked once. The set also makes
        // the result free of duplicates and sorted by path.
        for (const std::string& t : tops) imports_of(t, files);
        files.insert(path);
        return std::vector<std::string>(files.begin(), files.end());
    }

    // ---- diagnostics

    // The folder a run of path would be started in: the import folder
    // given, else the workspace folder, else the file's own.
    std::string base_for(const std::string& path) const {
        return !import_root_.empty() ? import_root_ : !root_.empty() ? root_ : folder_of(path);
    }

    void publish(const std::string& path) {
        auto it = open_.find(path);
        if (it == open_.end()) return;
        std::string base = base_for(path);
        // the editor's texts are pointed at, not copied: a change costs
        // the check of its program, whatever else the editor holds
        std::map<std::string, const std::string*> texts;
        for (const auto& [p, d] : open_) texts[p] = &d.text;
        // The pointers in texts lead into open_, so they hold only as long as no document is
        // opened, closed or changed; they are used for this one call and not kept.
        std::vector<Diagnosis> found = diagnose_text(in_, path, it->second.text, base, texts);
        std::map<std::string, json> by_file;
        // The document gets an entry even when nothing was found: an empty list is what makes the
        // editor remove the marks of the previous check.
        by_file[path] = json::array();
        for (const Diagnosis& d : found) {
            std::string file = d.file.empty() ? path : d.file;
            // A relative name in a diagnosis is taken from the folder the check ran in, the same
            // base that was handed to diagnose_text().
            if (file[0] != '/') file = base + "/" + file;
            std::shared_ptr<SourceIndex> index = file == path ? index_of(path) : index_of(file);
            auto column = [&](int line, int character) {
                // a diagnosis counts characters; the client counts its units
                if (!index || line < 0 || static_cast<size_t>(line) >= index->lines.size()) return character;
                const std::string& s = index->lines[static_cast<size_t>(line)];
                // Goes from characters to bytes, then from bytes to the client's units. In "あ😀x",
                // character 2 is byte 3 + 4 = 7, which is column 1 + 2 = 3 in UTF-16. If the file
                // has no index or the line does not exist, the character number is sent unchanged.
                size_t k = 0;
                for (int c = 0; c < character && k < s.size(); c++) {
                    unsigned char b = static_cast<unsigned char>(s[k]);
                    k += b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
                }
                return client_column(s, static_cast<int>(std::min(k, s.size())), utf8_);
            };
            json diagnostic = {
                {"range",
                 {{"start", {{"line", d.line}, {"character", column(d.line, d.column)}}},
                  {"end", {{"line", d.end_line}, {"character", column(d.end_line, d.end_column)}}}}},
                {"severity", d.error ? 1 : 2},
                {"source", "rill"},
                {"message", d.message},
            };
            if (!d.code.empty()) {
                diagnostic["code"] = d.code;
                diagnostic["codeDescription"] = {{"href", check_page_uri(d.code)}};
            }
            by_file[file].push_back(diagnostic);
        }
        std::set<std::string>& mine = published_[path];
        // The files this document's previous check put diagnostics on. One that has none now is
        // given an empty list, or its old marks would stay in the editor: after an error in an
        // imported file is corrected, that file no longer appears among the findings. Only files
        // with findings are remembered for next time.
        for (const std::string& old : mine)
            if (by_file.count(old) == 0) by_file[old] = json::array();
        mine.clear();
        for (auto& [file, list] : by_file) {
            if (!list.empty()) mine.insert(file);
            notify("textDocument/publishDiagnostics", {{"uri", path_to_uri(file)}, {"diagnostics", list}});
        }
    }

    void clear_published(const std::string& path) {
        // Copied before the erase, which destroys the set in the map. The document itself is added
        // so that it is cleared even if its last check found nothing.
        std::set<std::string> files = published_[path];
        files.insert(path);
        published_.erase(path);
        for (const std::string& f : files)
            notify("textDocument/publishDiagnostics", {{"uri", path_to_uri(f)}, {"diagnostics", json::array()}});
    }

    // ---- requests on a position

    struct Place {
        std::string path;
        std::shared_ptr<SourceIndex> index;
        int line = 0;
        int byte = 0;
    };

    // Fills p from a request's textDocument and position. False means there is no index for the
    // document or the line lies outside it; on true, p.line is a valid index into lines and p.byte
    // is within the line, which the callers rely on without testing again.
    bool place_of(const json& params, Place& p) {
        p.path = path_of(params.at("textDocument").at("uri"));
        p.index = index_of(p.path);
        if (!p.index) return false;
        p.line = coordinate(params.at("position").at("line"));
        if (p.line < 0 || static_cast<size_t>(p.line) >= p.index->lines.size()) return false;
        p.byte = byte_column(p.index->lines[static_cast<size_t>(p.line)], coordinate(params.at("position").at("character")), utf8_);
        return true;
    }

    // The use of a name at the place, or nullptr.
    const NameUse* use_at(const Place& p) {
        // The end is included, so a cursor just behind the last letter of a name still finds it.
        // Where two uses touch, the one earlier in the index wins.
        for (const NameUse& u : p.index->names)
            if (u.range.line == p.line && p.byte >= u.range.start && p.byte <= u.range.end) return &u;
        return nullptr;
    }

    json range_json(const SourceIndex& index, const SourceRange& r) {
        // Stands in when the line is not in the index, as with the empty index that indexed()
        // gives for a vanished file; the columns then come out as 0. It is static because s refers
        // to it.
        static const std::string none;
        const std::string& s = r.line >= 0 && static_cast<size_t>(r.line) < index.lines.size()
                                   ? index.lines[static_cast<size_t>(r.line)]
                                   : none;
        return {{"start", {{"line", r.line}, {"character", client_column(s, r.start, utf8_)}}},
                {"end", {{"line", r.line}, {"character", client_column(s, r.end, utf8_)}}}};
    }

    json location(const std::string& path, const SourceIndex& index, const SourceRange& r) {
        return {{"uri", path_to_uri(path)}, {"range", range_json(index, r)}};
    }

    // Only a definition counts, so a call to a name that no file of the program defines does not
    // make it a subroutine.
    bool is_subroutine(const std::vector<std::string>& files, const std::string& name) {
        for (const std::string& f : files) {
            std::shared_ptr<SourceIndex> index = index_of(f);
            if (!index) continue;
            for (const NameUse& u : index->names)
                if (u.kind == NameKind::SUBROUTINE && u.definition && u.name == name) return true;
        }
        return false;
    }

    // The first definition of the symbol in the program: the document's
    // own first, then the other files'.
    bool find_definition(const std::string& path, const std::vector<std::string>& files, NameKind kind,
                         const std::string& name, std::string& file, NameUse& found) {
        std::vector<std::string> order = {path};
        for (const std::string& f : files)
            if (f != path) order.push_back(f);
        // A variable that shares its name with a subroutine is looked up as the subroutine first
        // and as a variable only if that fails. In every other case the two passes look for the
        // same kind and the second finds nothing new. found is a copy, so it outlives the index it
        // came from.
        for (NameKind want : {kind == NameKind::VARIABLE && is_subroutine(files, name) ? NameKind::SUBROUTINE : kind, kind}) {
            for (const std::string& f : order) {
                std::shared_ptr<SourceIndex> index = index_of(f);
                if (!index) continue;
                for (const NameUse& u : index->names) {
                    if (u.definition && u.kind == want && u.name == name) {
                        file = f;
                        found = u;
                        return true;
                    }
                }
            }
        }
        return false;
    }

    json hover(const json& params) {
        Place p;
        if (!place_of(params, p)) return nullptr;
        SourceRange range;
        std::string word = word_at(*p.index, p.line, p.byte, range);
        if (word.empty()) return nullptr;
        const NameUse* use = use_at(p);
        std::string markdown;
        std::vector<std::string> files;
        // Finds the definition and shows its line without the indentation, together with the
        // file's short name and the line number, raised by one because the index counts lines from
        // 0. An empty result means the program has no definition.
        auto head_text = [&](NameKind kind, const std::string& name) {
            files = program_of(p.path);
            std::string file;
            NameUse def;
            if (!find_definition(p.path, files, kind, name, file, def)) return std::string();
            const SourceIndex& index = indexed(file);
            std::string line = def.range.line < static_cast<int>(index.lines.size())
                                   ? index.lines[static_cast<size_t>(def.range.line)]
                                   : "";
            size_t lead = line.find_first_not_of(" \t");
            line = lead == std::string::npos ? "" : line.substr(lead);
            std::string where = file.substr(file.rfind('/') + 1) + ":" + std::to_string(def.range.line + 1);
            if (kind == NameKind::SUBROUTINE) return "```rill\n" + line + "\n```\nsubroutine, " + where;
            if (kind == NameKind::LABEL) return "```rill\n" + line + "\n```\nlabel, " + where;
            return "`" + name + "` is first stored at " + where + ":\n```rill\n" + line + "\n```";
        };
        const ReferenceEntry* ref = find_reference(word);
        // The built-in reference goes first, except where the word is used as a subroutine and is
        // not a result variable: there a script's own subroutine of the same name is what the
        // reader wants to see.
        if (ref != nullptr && (use == nullptr || use->result || use->kind != NameKind::SUBROUTINE)) {
            markdown = std::string("```rill\n") + ref->syntax + "\n```\n" + ref->text;
        } else if (use != nullptr && use->kind == NameKind::LABEL) {
            markdown = head_text(NameKind::LABEL, use->name);
        } else if (use != nullptr) {
            files = program_of(p.path);
            // A variable named like a subroutine is shown as that subroutine, since its result
            // lands there. The note that a name is stored nowhere is therefore kept for names that
            // are not subroutines.
            bool sub = use->kind == NameKind::SUBROUTINE || is_subroutine(files, use->name);
            markdown = head_text(sub ? NameKind::SUBROUTINE : NameKind::VARIABLE, use->name);
            if (markdown.empty() && !sub)
                markdown = "`" + use->name + "` is stored nowhere in this program: it reads as 0 (or the empty text)";
        }
        if (markdown.empty()) return nullptr;
        return {{"contents", {{"kind", "markdown"}, {"value", markdown}}}, {"range", range_json(*p.index, range)}};
    }

    json completion(const json& params) {
        Place p;
        if (!place_of(params, p)) return json::array();
        const std::string& line = p.index->lines[static_cast<size_t>(p.line)];
        // Only the text left of the cursor decides what is offered; what follows on the line is
        // ignored.
        std::string before = line.substr(0, static_cast<size_t>(p.byte));
        size_t lead = before.find_first_not_of(" \t");
        std::string typed = lead == std::string::npos ? "" : before.substr(lead);
        json items = json::array();
        std::set<std::string> given;
        // The first item with a label wins, so the order of the calls below sets the priority: a
        // keyword hides a subroutine or variable of the same name. kind is a number from LSP's
        // CompletionItemKind, and insertText is sent only when given.
        auto add = [&](const std::string& label, int kind, const std::string& detail, const std::string& insert = "") {
            if (!given.insert(label).second) return;
            json item = {{"label", label}, {"kind", kind}};
            if (!detail.empty()) item["detail"] = detail;
            if (!insert.empty()) item["insertText"] = insert;
            items.push_back(item);
        };
        std::vector<std::string> files = program_of(p.path);
        auto each_use = [&](auto&& f) {
            for (const std::string& file : files)
                if (std::shared_ptr<SourceIndex> index = index_of(file))
                    for (const NameUse& u : index->names) f(u);
        };
        // after goto: the labels, written with their colon
        size_t go = typed.rfind("goto ");
        // The goto has to stand at the start of the line or after a space, and no blank may follow
        // the word being typed. "if a goto la" offers labels, whereas "goto la " and "xgoto la" go
        // on to the general list.
        if (go != std::string::npos && (go == 0 || typed[go - 1] == ' ') &&
            typed.find_first_of(" \t", go + 5) == std::string::npos) {
            each_use([&](const NameUse& u) {
                if (u.kind == NameKind::LABEL && u.definition) add(u.name + ":", 18, "label", u.name + ":");
            });
            return items;
        }
        // after import: the script files of the folder imports are read from
        if (typed.rfind("import ", 0) == 0) {
            std::string base = !import_root_.empty() ? import_root_ : !root_.empty() ? root_ : folder_of(p.path);
            std::vector<std::string> found;
            // Starting at depth 6 of the 8 allowed leaves the folder itself and two levels below
            // it, which keeps this walk short: it runs on every such completion and does not use
            // the cached workspace list.
            rill_files(base, found, 6);
            // The paths found begin with base and a slash, so cutting that off gives the name as
            // resolve() would look it up: "/w/lib/a.rill" under "/w" is offered as "lib/a.rill".
            for (const std::string& f : found) add(f.substr(base.size() + 1), 17, "file");
            return items;
        }
        // True while no blank or equals sign has been typed, as in "pri" or on an empty line.
        // Keywords and subroutines are offered only then; after "x = " the list has just variables
        // and the built-in values.
        bool statement_start = typed.find_first_of(" \t=") == std::string::npos;
        if (statement_start) {
            for (std::string_view w : language_keywords_view()) {
                // A keyword may have no reference entry, hence the null test. Of a syntax with
                // several lines only the first is shown as the detail.
                const ReferenceEntry* ref = find_reference(w);
                std::string syntax = ref != nullptr ? ref->syntax : "";
                add(std::string(w), 14, syntax.substr(0, syntax.find('\n')));
            }
            each_use([&](const NameUse& u) {
                if (u.kind == NameKind::SUBROUTINE && u.definition) add(u.name, 3, "subroutine");
            });
        }
        each_use([&](const NameUse& u) {
            // Every use counts here, not only definitions, so a variable that is read but not yet
            // stored is offered too. Result variables are left out.
            if (u.kind == NameKind::VARIABLE && !u.result) add(u.name, 6, "variable");
        });
        for (size_t k = 0; k < REFERENCE_ENTRY_COUNT; k++) {
            std::string w = REFERENCE_ENTRIES[k].word;
            if (w.rfind("system.", 0) == 0 || w.rfind("time.", 0) == 0 || w == "rand")
                add(w, 6, REFERENCE_ENTRIES[k].text);
        }
        return items;
    }

    static std::vector<std::string_view> language_keywords_view();

    json definition(const json& params) {
        Place p;
        if (!place_of(params, p)) return nullptr;
        // Import lines are tried first: with the cursor on the target, the answer is the very
        // start of the imported file, since the target is a file and not a name in the index.
        for (const ImportLine& im : p.index->imports) {
            if (im.range.line == p.line && p.byte >= im.range.start && p.byte <= im.range.end) {
                std::string target = resolve(p.path, im.target);
                if (target.empty()) return nullptr;
                return {{"uri", path_to_uri(target)},
                        {"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}}};
            }
        }
        const NameUse* use = use_at(p);
        // A built-in's result variable has no definition in the program to go to.
        if (use == nullptr || use->result) return nullptr;
        std::vector<std::string> files = program_of(p.path);
        std::string file;
        NameUse def;
        if (!find_definition(p.path, files, use->kind, use->name, file, def)) return nullptr;
        return location(file, indexed(file), def.range);
    }

    // Every use of the symbol at the place in its program.
    bool uses_of(const Place& p, const NameUse& use, std::vector<std::pair<std::string, NameUse>>& out,
                 std::vector<std::string>& files) {
        // files is filled for the caller as well: rename() goes on to inspect the same files. out
        // holds copies of the uses, in the order of the files and, within each, of the index.
        files = program_of(p.path);
        bool sub = use.kind == NameKind::SUBROUTINE || (use.kind == NameKind::VARIABLE && is_subroutine(files, use.name));
        for (const std::string& f : files) {
            std::shared_ptr<SourceIndex> index = index_of(f);
            if (!index) continue;
            for (const NameUse& u : index->names)
                if (same_symbol(u, use.kind, use.name, sub)) out.push_back({f, u});
        }
        return sub;
    }

    json references(const json& params) {
        Place p;
        if (!place_of(params, p)) return json::array();
        // Points into the index that p holds. p keeps that index alive, so the pointer stays valid
        // while the other files are looked up.
        const NameUse* use = use_at(p);
        if (use == nullptr) return json::array();
        // Without a context the definitions are left out; with one that does not say, they are
        // included.
        bool declarations = params.contains("context") && params["context"].value("includeDeclaration", true);
        std::vector<std::pair<std::string, NameUse>> uses;
        std::vector<std::string> files;
        uses_of(p, *use, uses, files);
        json out = json::array();
        for (const auto& [file, u] : uses)
            if (declarations || !u.definition) out.push_back(location(file, indexed(file), u.range));
        return out;
    }

    static bool plain_name(const std::string& name) {
        // Bytes from 0x80 up are accepted below, so names in Japanese, for example, can be used; a
        // digit is refused only in first place.
        if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
        for (unsigned char c : name)
            if (!(c >= 0x80 || std::isalnum(c) || c == '_' || c == '.')) return false;
        return !is_language_word(name);
    }

    json rename(const json& params, std::string& refusal) {
        Place p;
        if (!place_of(params, p)) {
            refusal = "no document at that place";
            return nullptr;
        }
        const NameUse* found = use_at(p);
        if (found == nullptr) {
            refusal = "there is no subroutine, label or variable here to rename";
            return nullptr;
        }
        NameUse use = *found;
        std::string to = params.at("newName");
        if (!plain_name(to)) {
            refusal = "\"" + to + "\" cannot be a name: a rill name is letters, digits, _ and . and no keyword";
            return nullptr;
        }
        if (use.result || is_language_word(use.name)) {
            refusal = "\"" + use.name + "\" is the result variable of a built-in and keeps its name";
            return nullptr;
        }
        if (use.name.rfind("system.", 0) == 0 || use.name.rfind("time.", 0) == 0 || use.name == "this" ||
            use.name == "rand" || use.name == "args") {
            refusal = "\"" + use.name + "\" is a name rill itself gives meaning to";
            return nullptr;
        }
        std::vector<std::pair<std::string, NameUse>> uses;
        std::vector<std::string> files;
        uses_of(p, use, uses, files);
        // All files are checked before any edit is built, so the result is a complete rename or
        // none. Names that are put together while a program runs do not appear in the index; an
        // eval line or the name inside a quoted string hints at such a use, which the edit would
        // miss.
        for (const std::string& f : files) {
            std::shared_ptr<SourceIndex> index = index_of(f);
            if (!index) continue;
            std::string short_name = f.substr(f.rfind('/') + 1);
            if (index->has_eval) {
                refusal = short_name + " has eval lines, which can name anything while the program runs: rename by hand";
                return nullptr;
            }
            if (index->quoted_words.count(use.name) > 0) {
                refusal = "\"" + use.name + "\" is written in a string in " + short_name +
                          ", which a computed name could reach: rename by hand";
                return nullptr;
            }
        }
        json changes = json::object();
        // The edits are grouped by file, and their ranges all refer to the texts as they are now.
        // LSP applies the edits of one document against its original state, so no range is
        // adjusted for the ones before it.
        for (const auto& [file, u] : uses) {
            std::string uri = path_to_uri(file);
            if (!changes.contains(uri)) changes[uri] = json::array();
            changes[uri].push_back({{"range", range_json(indexed(file), u.range)}, {"newText", to}});
        }
        return {{"changes", changes}};
    }

    json symbols(const json& params) {
        std::string path = path_of(params.at("textDocument").at("uri"));
        std::shared_ptr<SourceIndex> index = index_of(path);
        json out = json::array();
        if (!index) return out;
        for (const NameUse& u : index->names) {
            if (!u.definition || (u.kind != NameKind::SUBROUTINE && u.kind != NameKind::LABEL)) continue;
            // The whole line, so that it contains the name's own range: LSP requires
            // selectionRange to lie within range.
            SourceRange whole = {u.range.line, 0, static_cast<int>(index->lines[static_cast<size_t>(u.range.line)].size())};
            json range = range_json(*index, whole);
            if (u.kind == NameKind::SUBROUTINE) {
                // The fold that starts on the definition's line is the subroutine's body, and the
                // range is stretched to the end of its last line. Without such a fold the symbol
                // covers its first line only.
                for (const FoldRange& f : index->folds) {
                    if (f.start != u.range.line) continue;
                    const std::string& last = index->lines[static_cast<size_t>(f.end)];
                    range["end"] = {{"line", f.end}, {"character", client_column(last, static_cast<int>(last.size()), utf8_)}};
                    break;
                }
            }
            out.push_back({{"name", u.kind == NameKind::LABEL ? u.name + ":" : u.name},
                           {"kind", u.kind == NameKind::SUBROUTINE ? 12 : 20},
                           {"detail", u.kind == NameKind::SUBROUTINE ? "subroutine" : "label"},
                           {"range", range},
                           {"selectionRange", range_json(*index, u.range)}});
        }
        return out;
    }

    json folding(const json& params) {
        std::shared_ptr<SourceIndex> index = index_of(path_of(params.at("textDocument").at("uri")));
        json out = json::array();
        if (!index) return out;
        // Line numbers go out as the index has them, since both count from 0.
        for (const FoldRange& f : index->folds) out.push_back({{"startLine", f.start}, {"endLine", f.end}});
        return out;
    }

    static std::string check_page_uri(const std::string& code) {
        std::string lower = code;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        // The anchor is added after path_to_uri(), which would turn "#" into %23 and make it part
        // of the file name.
        return path_to_uri(std::string(RILL_DOC_DIR) + "/checks.md") + "#" + lower;
    }

    Interpreter& in_;
    int out_;
    // Set by initialize() and used wherever a column is read from or sent to the client; the
    // indexes themselves hold byte offsets.
    bool utf8_ = false;
    bool shut_down_ = false;
    // What run_language_server() returns once the session ends by exit or by the end of the input.
    int status_ = 1;
    std::string confine_;
    std::string root_, import_root_;
    std::vector<std::string> workspace_;
    std::shared_ptr<SourceIndex> held_;  // the last index indexed() gave
    bool scanned_ = false;
    std::chrono::steady_clock::time_point scanned_at_;
    // Keyed by path, as path_of() gives it, and not by the client's URI, so that imports resolved
    // to a path find the open document.
    std::map<std::string, Document> open_;
    // Entries stay for the whole session; each use compares the stamp with the file's modification
    // time before the index is taken.
    std::map<std::string, DiskFile> disk_;
    // For each open document, the files its last check put diagnostics on, possibly including
    // itself. publish() and clear_published() need it to withdraw them.
    std::map<std::string, std::set<std::string>> published_;
};

std::vector<std::string_view> Server::language_keywords_view() {
    std::vector<std::string_view> words;
    for (std::string_view w : language_keywords()) words.push_back(w);
    return words;
}

}  // namespace

int run_language_server(Interpreter& in, int in_fd, int out_fd, int err_fd) {
    // Done ahead of the first message, since any request may lead read_source() to a file that has
    // to be converted.
    open_converters();
    Server server(in, out_fd);
    FrameReader reader(in_fd);
    std::string body, problem;
    for (;;) {
        FrameReader::Result r = reader.next(body, problem);
        if (r == FrameReader::END) {
            server.input_ended();
            return server.status();
        }
        // The stream cannot be picked up again after a broken frame, as nothing marks where the
        // next message starts, so the server reports it on err_fd and ends with status 1 instead
        // of answering.
        if (r == FrameReader::BROKEN) {
            say(err_fd, "broken frame: " + problem);
            return 1;
        }
        if (!server.handle(body)) return server.status();
    }
}

}  // namespace rill
