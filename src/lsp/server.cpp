// The language server. One thread serves the protocol; in threaded mode a
// second one only reads and frames messages, so that while a lint runs, the
// next change is already known and can supersede the older run's result.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <istream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <thread>

#include "catalogue/catalogue.hpp"
#include "config/config.hpp"
#include "engine/engine.hpp"
#include "fix/fix.hpp"
#include "intake/intake.hpp"
#include "lsp/lsp.hpp"

namespace zop::lsp {

using json = nlohmann::json;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// JSON-RPC and LSP error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
// The LSP-specific code for any request other than initialize that arrives before initialize; the
// JSON-RPC codes above are used in handle and the request handlers.
constexpr int kServerNotInitialized = -32002;

namespace {

// ---------------------------------------------------------------- positions

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Units of one code point starting with lead byte `c` in the given encoding.
uint32_t units_of(unsigned char c, Encoding enc) { return enc == Encoding::Utf16 && c >= 0xF0 ? 2 : 1; }

// Byte offset of the end of the line starting at `start` (its line feed, or
// the end of the text).
size_t line_end(std::string_view text, size_t start) {
  const size_t nl = text.find('\n', start);
  return nl == std::string_view::npos ? text.size() : nl;
}

// Advances from `from` by `units` units within [from, stop); never splits a
// code point.
size_t advance_units(std::string_view text, size_t from, size_t stop, uint32_t units, Encoding enc) {
  // Each pass consumes one lead byte plus its continuation bytes, so the result always lands on a
  // code-point boundary or at `stop`. Example in UTF-16 on "a😀b" with units 2: 'a' makes used 1
  // and i 1; the emoji's lead byte would make used 3, so the loop stops at byte 1, the start of
  // the emoji. With units 3 it passes all four emoji bytes and returns 5.
  size_t i = from;
  uint32_t used = 0;
  while (i < stop && used < units) {
    used += units_of(static_cast<unsigned char>(text[i]), enc);
    // Breaking before ++i leaves a position that falls between the two halves of a surrogate pair
    // at the start of that code point.
    if (used > units) break;  // the position falls inside a surrogate pair
    ++i;
    while (i < stop && is_continuation(static_cast<unsigned char>(text[i]))) ++i;
  }
  return i;
}

// Only lead bytes are counted, so a two-byte "é" is one unit in both encodings, while a four-byte
// character counts two in UTF-16 and one in UTF-32.
uint32_t units_between(std::string_view text, size_t from, size_t to, Encoding enc) {
  uint32_t n = 0;
  for (size_t i = from; i < to; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!is_continuation(c)) n += units_of(c, enc);
  }
  return n;
}

// Start offsets of every line of a text.
std::vector<size_t> line_starts(std::string_view text) {
  // Seeded with 0, so the table is never empty; a text ending in a line feed gets a last start
  // equal to text.size(), an empty final line.
  std::vector<size_t> starts{0};
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') starts.push_back(i + 1);
  return starts;
}

// position_of through a table of line starts, for many positions of one text.
std::pair<uint32_t, uint32_t> position_in(std::string_view text, const std::vector<size_t>& starts, size_t offset,
                                          Encoding enc) {
  offset = std::min(offset, text.size());
  const size_t line = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
  return {static_cast<uint32_t>(line), units_between(text, starts[line], offset, enc)};
}

// ---------------------------------------------------------------- framing

constexpr size_t kMaxHeaderLine = 4096;
// A Content-Length above 64 MiB makes the header block Malformed rather than allocating the body.
constexpr size_t kMaxBody = size_t(64) << 20;

struct Incoming {
  // A default-constructed Incoming is End, the status read_message and Inbox::pop use for an input
  // that has ended.
  enum Status { Message, Malformed, End } status = End;
  std::string body;
};

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char keeps bytes above 0x7F out of the negative range tolower does not
  // accept. The copy keeps the input's length, so an index found in it is also valid in the
  // original view.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Reads one framed message. A header block without a usable Content-Length is
// Malformed; a line that carries a Content-Length header after other bytes
// (the body of a message whose header was broken) is read from that header
// on, so the stream recovers at the next well-formed message.
Incoming read_message(std::istream& in) {
  std::optional<size_t> length;
  bool bad = false, any = false;
  std::string line;
  for (;;) {
    line.clear();
    int c;
    bool too_long = false;
    // Reads byte by byte up to the line feed; bytes past kMaxHeaderLine are dropped but still
    // consumed, so the next line starts at the right place.
    while ((c = in.get()) != std::char_traits<char>::eof() && c != '\n') {
      if (line.size() < kMaxHeaderLine) line.push_back(static_cast<char>(c));
      else too_long = true;
    }
    // End of input in the middle of a header block, even after a complete Content-Length, ends the
    // stream; a last line with no line feed is lost.
    if (c == std::char_traits<char>::eof()) return {Incoming::End, {}};
    if (too_long) {
      // An overlong line spoils the whole block, but reading continues to its blank line so the
      // stream stays aligned.
      bad = any = true;
      continue;
    }
    std::string_view view = trim(line);
    if (view.empty()) {
      // Blank lines before the first header line are skipped; the first blank line after any
      // header line ends the block.
      if (!any) continue;  // blank lines between messages
      break;
    }
    const size_t at = lower(view).find("content-length:");
    // at > 0 means the header name sits after other bytes on the line, as when a Malformed block's
    // body is read as header text. Earlier damage is forgotten and parsing restarts from the
    // header name. Example: `{"x":1}Content-Length: 12` is read as `Content-Length: 12`.
    if (at != std::string::npos && at > 0) {
      view.remove_prefix(at);
      bad = false;
      length.reset();
    }
    any = true;
    const size_t colon = view.find(':');
    if (colon == std::string_view::npos) {
      bad = true;
      continue;
    }
    // Header names compare case-insensitively; Content-Type and any other header are skipped
    // without a check.
    if (lower(trim(view.substr(0, colon))) != "content-length") continue;  // Content-Type and others
    const std::string_view value = trim(view.substr(colon + 1));
    size_t n = 0;
    // At most 12 digits, so the value stays below 10^12 and cannot wrap a 64-bit size_t before the
    // kMaxBody check.
    bool ok = !value.empty() && value.size() <= 12;
    for (char d : value) {
      if (d < '0' || d > '9') ok = false;
      else n = n * 10 + static_cast<size_t>(d - '0');
    }
    // Once bad is set, a later valid Content-Length does not clear it; only the mid-line recovery
    // above does. Of several valid lengths, the last wins.
    if (!ok || n > kMaxBody) bad = true;
    else length = n;
  }
  // A Malformed result consumes only the header block. Its body bytes, if any, are then read as
  // header lines by the next call.
  if (bad || !length) return {Incoming::Malformed, {}};
  std::string body(*length, '\0');
  in.read(body.data(), static_cast<std::streamsize>(*length));
  // A body cut short by the end of the input is discarded and reported as End, not as a message.
  if (static_cast<size_t>(in.gcount()) != *length) return {Incoming::End, {}};
  return {Incoming::Message, std::move(body)};
}

// Messages read ahead by the reader thread.
struct Inbox {
  // Guards both queue and closed; the reader thread is the only producer and the serving loop the
  // only consumer.
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Incoming> queue;
  bool closed = false;

  void push(Incoming m) {
    {
      std::lock_guard lock(mutex);
      queue.push_back(std::move(m));
    }
    // The notify comes after the lock is released, so the woken consumer does not block again on
    // the mutex.
    ready.notify_one();
  }
  void close() {
    {
      std::lock_guard lock(mutex);
      closed = true;
    }
    ready.notify_one();
  }
  // The next message, or nothing when `deadline` passes first.
  std::optional<Incoming> pop(std::optional<Clock::time_point> deadline) {
    std::unique_lock lock(mutex);
    auto has = [&] { return !queue.empty() || closed; };
    if (deadline) {
      // wait_until with a predicate returns false only when the deadline passes with no message
      // queued and the inbox still open; the caller treats that as time to lint.
      if (!ready.wait_until(lock, *deadline, has)) return std::nullopt;
    } else {
      ready.wait(lock, has);
    }
    // Reached only when closed, and messages pushed before close() are still returned first; End
    // is given once the queue is drained.
    if (queue.empty()) return Incoming{Incoming::End, {}};
    Incoming m = std::move(queue.front());
    queue.pop_front();
    return m;
  }
  // Whether a message not yet handled changes the document `uri`.
  bool has_change_for(const std::string& uri) {
    std::lock_guard lock(mutex);
    for (const Incoming& m : queue) {
      if (m.status != Incoming::Message) continue;
      // A plain substring search on the raw body with no JSON parse. Any queued message containing
      // "textDocument/did" and the URI text counts, which includes didSave and didClose as well as
      // didChange.
      if (m.body.find("textDocument/did") != std::string::npos && m.body.find(uri) != std::string::npos) return true;
    }
    return false;
  }
};

// ---------------------------------------------------------------- documents

// A fix or suppression ready to offer: a replacement of bytes of the buffer.
struct Edit {
  // Byte offsets into the document text, replaced as the half-open range [begin, end); begin equal
  // to end is an insertion.
  size_t begin = 0, end = 0;
  std::string text;
};

struct Published {
  Violation finding;
  size_t begin = 0, end = 0;  // bytes of the linted text the diagnostic covers
  std::optional<Edit> fix;
};

// Keyed in Server::docs_ by uri. dirty and due drive the debounce. The linted_* fields and
// published record the text a lint saw, so that hover and code actions answer only while the
// buffer still equals that text.
struct Document {
  std::string uri;
  std::string path;  // file-system path, or a name made from the URI
  std::string text;
  int64_t version = 0;
  bool dirty = false;
  Clock::time_point due{};
  // The last lint: the text it saw and what it published.
  int64_t linted_version = -1;
  std::string linted_text;
  std::vector<size_t> linted_starts;  // line starts of linted_text
  std::vector<Published> published;
};

const char* extension_for_language(std::string_view language) {
  if (language == "latex" || language == "tex") return ".tex";
  if (language == "bibtex") return ".bib";
  if (language == "rmd" || language == "rmarkdown") return ".Rmd";
  if (language == "rnw" || language == "rnoweb" || language == "sweave") return ".Rnw";
  // An unknown language gives no extension, so such a buffer keeps a path with no kind and lint
  // publishes nothing for it.
  return "";
}

int lsp_severity(Severity s) {
  switch (s) {
    // LSP DiagnosticSeverity values; an out-of-range enum value falls through to 3, Information.
    case Severity::Error: return 1;
    case Severity::Warning: return 2;
    case Severity::Info: return 3;
  }
  return 3;
}

// The comment that silences `rule` on a line, in the syntax of the input.
// LaTeX, Sweave and R Markdown prose share the percent comment; a BibTeX
// file takes it on a line of its own above the entry, which silences the
// line below it.
Edit suppression_edit(std::string_view text, std::string_view kind, size_t line_begin, const std::string& rule) {
  // For BibTeX an entire comment line is inserted at the start of the finding's line. Every other
  // kind appends the comment at the end of that line.
  if (kind == "bib") return {line_begin, line_begin, "% zop-lint: ignore " + rule + "\n"};
  size_t end = line_end(text, line_begin);
  // The insertion point steps back over a trailing carriage return, so a CRLF line keeps its
  // ending after the comment.
  if (end > line_begin && text[end - 1] == '\r') --end;
  return {end, end, " % zop-lint: ignore " + rule};
}

class Server {
 public:
  Server(std::ostream& out, const ServerOptions& options) : out_(out), options_(options) {}

  // Handles one message; false once the client asked the server to exit.
  bool handle(const Incoming& message, Inbox* inbox) {
    // Stored so that lint, called later from lint_due, can ask whether a newer change is already
    // waiting. nullptr in unthreaded mode turns that check off.
    inbox_ = inbox;
    if (message.status == Incoming::Malformed) {
      // JSON-RPC requires a null id when the request's id cannot be known, as here where there is
      // no body to read.
      reply_error(nullptr, kParseError, "Malformed message header: a Content-Length header is required");
      return true;
    }
    // Parsing with exceptions turned off yields a discarded value rather than throwing on bad
    // JSON.
    json msg = json::parse(message.body, nullptr, false);
    if (msg.is_discarded()) {
      reply_error(nullptr, kParseError, "Parse error: the message is not valid JSON");
      return true;
    }
    if (!msg.is_object() || !msg.contains("method") || !msg["method"].is_string()) {
      // An object with an id but no method is a response to a request from the server; it is
      // dropped without a reply.
      if (msg.is_object() && msg.contains("id") && !msg.contains("method")) return true;  // a response to us
      reply_error(msg.is_object() && msg.contains("id") ? msg["id"] : json(nullptr), kInvalidRequest,
                  "Invalid request");
      return true;
    }
    const std::string method = msg["method"];
    const bool is_request = msg.contains("id");
    const json id = is_request ? msg["id"] : json(nullptr);
    const json params = msg.contains("params") ? msg["params"] : json::object();
    // exit is honoured in every state, before the initialization checks; it returns 0 only after a
    // shutdown request.
    if (method == "exit") {
      exit_code_ = state_ == State::ShutDown ? 0 : 1;
      return false;
    }
    try {
      // Before initialize, requests get an error and notifications are dropped silently.
      if (state_ == State::Uninitialized && method != "initialize") {
        if (is_request) reply_error(id, kServerNotInitialized, "The server is not initialized");
        return true;
      }
      if (state_ == State::ShutDown) {
        if (is_request) reply_error(id, kInvalidRequest, "The server is shutting down");
        return true;
      }
      if (is_request) dispatch_request(id, method, params);
      else dispatch_notification(method, params);
    } catch (const json::exception& e) {
      if (is_request) reply_error(id, kInvalidParams, std::string("Invalid params: ") + e.what());
    } catch (const std::exception& e) {
      if (is_request) reply_error(id, kInternalError, std::string("Internal error: ") + e.what());
    }
    return true;
  }

  // When the next debounced lint is due, if any.
  std::optional<Clock::time_point> next_due() const {
    // The earliest due time among dirty documents. nullopt lets Inbox::pop wait with no deadline.
    std::optional<Clock::time_point> due;
    for (const auto& [uri, doc] : docs_)
      if (doc.dirty && (!due || doc.due < *due)) due = doc.due;
    return due;
  }

  // Lints every document whose quiet time is over.
  void lint_due() {
    const auto now = Clock::now();
    for (auto& [uri, doc] : docs_) {
      if (!doc.dirty || doc.due > now) continue;
      // dirty is cleared before the lint runs, so a change handled later sets it again and
      // schedules a fresh run.
      doc.dirty = false;
      lint(doc);
    }
  }

  int exit_code() const { return exit_code_; }

 private:
  enum class State { Uninitialized, Running, ShutDown };

  void send(const json& message) {
    // ensure_ascii is off and invalid UTF-8 is replaced rather than thrown, so a buffer holding
    // stray bytes still yields a reply.
    const std::string body = message.dump(-1, ' ', false, json::error_handler_t::replace);
    // Content-Length is the byte size of the UTF-8 body; the flush makes each message reach the
    // client at once.
    out_ << "Content-Length: " << body.size() << "\r\n\r\n" << body;
    out_.flush();
  }
  void reply(const json& id, json result) { send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}); }
  void reply_error(const json& id, int code, const std::string& text) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", text}}}});
  }
  void notify(const char* method, json params) {
    send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
  }

  void dispatch_request(const json& id, const std::string& method, const json& params) {
    if (method == "initialize") return initialize(id, params);
    if (method == "shutdown") {
      state_ = State::ShutDown;
      // After the null reply, every further request is refused in handle until exit.
      return reply(id, nullptr);
    }
    if (method == "textDocument/codeAction") return code_action(id, params);
    if (method == "textDocument/hover") return hover(id, params);
    reply_error(id, kMethodNotFound, "Unknown method: " + method);
  }

  void dispatch_notification(const std::string& method, const json& params) {
    if (method == "textDocument/didOpen") return did_open(params.at("textDocument"));
    if (method == "textDocument/didChange") return did_change(params);
    if (method == "textDocument/didSave") return did_save(params);
    if (method == "textDocument/didClose") return did_close(params);
    // "initialized", "$/cancelRequest", "$/setTrace" and the rest need nothing.
  }

  void initialize(const json& id, const json& params) {
    // A second initialize is refused and keeps the first one's encoding and root.
    if (state_ != State::Uninitialized) return reply_error(id, kInvalidRequest, "The server is already initialized");
    const json* encodings = nullptr;
    if (params.contains("capabilities") && params["capabilities"].contains("general") &&
        params["capabilities"]["general"].contains("positionEncodings"))
      encodings = &params["capabilities"]["general"]["positionEncodings"];
    if (encodings && encodings->is_array())
      for (const json& e : *encodings)
        if (e.is_string() && e.get<std::string>() == "utf-32") encoding_ = Encoding::Utf32;
    std::string root;
    // The root comes from rootUri, then rootPath, then the first workspace folder; an empty result
    // makes lint load the configuration from the document's directory.
    if (params.contains("rootUri") && params["rootUri"].is_string()) root = uri_to_path(params["rootUri"].get<std::string>());
    if (root.empty() && params.contains("rootPath") && params["rootPath"].is_string()) root = params["rootPath"];
    if (root.empty() && params.contains("workspaceFolders") && params["workspaceFolders"].is_array() &&
        !params["workspaceFolders"].empty())
      root = uri_to_path(params["workspaceFolders"][0].value("uri", ""));
    root_ = root;
    state_ = State::Running;
    reply(id, {{"capabilities",
                {{"positionEncoding", encoding_ == Encoding::Utf32 ? "utf-32" : "utf-16"},
                 {"textDocumentSync", {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
                 {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}},
                 {"hoverProvider", true}}},
               {"serverInfo", {{"name", "zop-lint"}, {"version", ZOP_VERSION}}}});
  }

  Document* find(const json& text_document) {
    // .at() throws when the uri is missing, which handle turns into an invalid-params error for
    // requests.
    auto it = docs_.find(text_document.at("uri").get<std::string>());
    return it == docs_.end() ? nullptr : &it->second;
  }

  void schedule(Document& doc, bool now) {
    doc.dirty = true;
    // With now set, the document is due at once and the lint_due call that follows each handled
    // message lints it.
    doc.due = now ? Clock::now() : Clock::now() + std::chrono::milliseconds(options_.debounce_ms);
  }

  // Documents beside `doc` read their findings from it too (a bibliography's
  // findings depend on the manuscript citing it), so they are linted again.
  void schedule_neighbours(const Document& doc) {
    // Neighbours are the open documents in the same parent directory, the place companions looks
    // for a manuscript's other files.
    const fs::path dir = fs::path(doc.path).parent_path();
    for (auto& [uri, other] : docs_)
      if (&other != &doc && fs::path(other.path).parent_path() == dir) schedule(other, false);
  }

  void did_open(const json& item) {
    Document doc;
    doc.uri = item.at("uri").get<std::string>();
    doc.text = item.at("text").get<std::string>();
    doc.version = item.value("version", 0);
    doc.path = uri_to_path(doc.uri);
    const std::string language = item.value("languageId", "");
    if (doc.path.empty() || source_kind(doc.path).empty()) {
      // An unsaved buffer (or an odd extension) is read by its language.
      const std::string base = doc.path.empty() ? doc.uri.substr(doc.uri.find_last_of("/:") + 1) : doc.path;
      if (source_kind(base).empty()) doc.path = base + extension_for_language(language);
      else doc.path = base;
    }
    // Opening a URI that is already open replaces its document, the published findings included.
    Document& stored = docs_[doc.uri] = std::move(doc);
    schedule(stored, true);
    schedule_neighbours(stored);
  }

  void did_change(const json& params) {
    Document* doc = find(params.at("textDocument"));
    if (!doc) return;
    // Changes apply in order, each against the text the previous one left. A change without a
    // range replaces the whole text.
    for (const json& change : params.at("contentChanges")) {
      if (!change.contains("range")) {
        doc->text = change.at("text").get<std::string>();
        continue;
      }
      const json& range = change.at("range");
      // offset_of clamps positions past a line's end or the text's end, so an out-of-range edit
      // lands at the nearest end instead of throwing.
      const size_t a = offset_of(doc->text, range.at("start").at("line"), range.at("start").at("character"), encoding_);
      const size_t b = offset_of(doc->text, range.at("end").at("line"), range.at("end").at("character"), encoding_);
      // min and max let a range given end-first still replace the bytes between its two ends.
      doc->text.replace(std::min(a, b), std::max(a, b) - std::min(a, b), change.at("text").get<std::string>());
    }
    // The version moves only when the client sends an integer one. Otherwise the old version stays
    // and is published again with the new findings.
    if (params.at("textDocument").contains("version") && params.at("textDocument").at("version").is_number_integer())
      doc->version = params.at("textDocument").at("version");
    // Immediate lint when debounce is zero; otherwise the lint waits for the quiet time, reset by
    // each change.
    schedule(*doc, options_.debounce_ms == 0);
    schedule_neighbours(*doc);
  }

  void did_save(const json& params) {
    // A save reschedules only the neighbours; the saved document's own buffer text is already what
    // it was linted from.
    if (Document* doc = find(params.at("textDocument"))) schedule_neighbours(*doc);
  }

  void did_close(const json& params) {
    auto it = docs_.find(params.at("textDocument").at("uri").get<std::string>());
    if (it == docs_.end()) return;
    const std::string uri = it->first;
    docs_.erase(it);
    // Publishing an empty list clears the closed document's diagnostics in the client, which would
    // otherwise keep showing them.
    notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}});
  }

  // The manuscript's other files: for a LaTeX-like buffer the bibliographies
  // beside it, for a bibliography the sources that cite it. Open buffers
  // stand in for their files.
  std::vector<std::pair<std::string, std::string>> companions(const Document& doc) const {
    std::vector<std::pair<std::string, std::string>> found;
    const std::string_view kind = source_kind(doc.path);
    const fs::path dir = fs::path(doc.path).parent_path();
    // A path with no directory part has no companions, and the directory is never read.
    if (dir.empty()) return found;
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    std::vector<fs::path> paths;
    // The scan stops at the first iteration error or after 1000 entries, whichever comes first.
    for (size_t seen = 0; !ec && it != end && seen < 1000; it.increment(ec), ++seen) {
      const fs::path p = it->path();
      const std::string_view other = source_kind(p.string());
      if (other.empty() || p.string() == doc.path) continue;
      // Only the opposite kind is gathered: a bibliography collects the non-bib sources beside it,
      // any other file collects the bibliographies.
      if ((kind == "bib") == (other == "bib")) continue;
      paths.push_back(p);
    }
    // Sorting fixes the order of companions, since directory iteration order is unspecified.
    std::sort(paths.begin(), paths.end());
    for (const fs::path& p : paths) {
      // An open buffer with the same path supplies its unsaved text in place of the file on disk.
      const auto open = std::find_if(docs_.begin(), docs_.end(), [&](const auto& d) { return d.second.path == p.string(); });
      if (open != docs_.end()) {
        found.emplace_back(p.string(), open->second.text);
        continue;
      }
      std::error_code size_ec;
      // Non-regular files and files over 32 MiB are skipped. A failing size query returns the
      // maximum value, so it is skipped too.
      if (!fs::is_regular_file(p, size_ec) || fs::file_size(p, size_ec) > (size_t(32) << 20)) continue;
      std::ifstream file(p, std::ios::binary);
      if (!file) continue;
      found.emplace_back(p.string(), std::string(std::istreambuf_iterator<char>(file), {}));
    }
    return found;
  }

  void lint(Document& doc) {
    // A path of no known kind publishes an empty list, which clears anything shown earlier.
    if (source_kind(doc.path).empty()) {
      publish(doc, {});
      return;
    }
    // The document goes first, followed by its companions.
    std::vector<std::pair<std::string, std::string>> sources{{doc.path, doc.text}};
    for (auto& c : companions(doc)) sources.push_back(std::move(c));
    std::vector<Published> published;
    try {
      const ParsedDocument parsed = ParsedDocument::from_sources(sources);
      std::string warning;
      // The configuration comes from the workspace root if one was given, else the document's
      // directory, else the current directory.
      const std::string dir = !root_.empty() ? root_ : fs::path(doc.path).parent_path().string();
      const ToolConfig config = load(dir.empty() ? std::string(".") : dir, RawOverrides{}, &warning);
      ComplianceReport report = run(config, parsed);
      // This document's findings move out of the report, which is not used again.
      std::vector<Violation> mine;
      for (Violation& v : report.violations)
        if (v.file == doc.path) mine.push_back(std::move(v));
      const FixPlan plan = plan_fixes(doc.path, doc.text, parsed, mine);
      std::vector<std::optional<Edit>> fixes(mine.size());
      for (const FileEdit& e : plan.edits)
        if (e.finding < fixes.size()) fixes[e.finding] = Edit{e.begin, e.end, e.replacement};
      const std::vector<size_t> starts = line_starts(doc.text);
      for (size_t i = 0; i < mine.size(); ++i) {
        Published p;
        p.finding = std::move(mine[i]);
        p.fix = std::move(fixes[i]);
        cover(doc.text, starts, p);
        published.push_back(std::move(p));
      }
    } catch (const std::exception&) {
      // A run that cannot finish publishes nothing rather than ending the server.
    }
    // A change already waiting supersedes this result.
    if (inbox_ && inbox_->has_change_for(doc.uri)) return;
    publish(doc, std::move(published));
  }

  // The bytes a diagnostic underlines: from the finding's column to the end
  // of the word there (at least one character); a finding without a column
  // (BibTeX) covers its line.
  static void cover(std::string_view text, const std::vector<size_t>& starts, Published& p) {
    const size_t line = std::min<size_t>(p.finding.line ? p.finding.line - 1 : 0, starts.size() - 1);
    const size_t begin = starts[line];
    size_t end = line_end(text, begin);
    if (end > begin && text[end - 1] == '\r') --end;
    if (!p.finding.column) {
      size_t b = begin;
      while (b < end && (text[b] == ' ' || text[b] == '\t')) ++b;
      p.begin = b;
      p.end = end;
      return;
    }
    // The column is 1-based in code points, hence UTF-32 units whatever encoding the client chose.
    const size_t at = advance_units(text, begin, end, *p.finding.column - 1, Encoding::Utf32);
    size_t stop = at;
    while (stop < end && text[stop] != ' ' && text[stop] != '\t') ++stop;
    // A column on whitespace still covers one full code point. Example: in "a  b", column 2 gives
    // at 1, and stop moves to 2, covering the space. A column past the line's end gives an empty
    // range at the end.
    if (stop == at && at < end) {
      ++stop;
      while (stop < end && is_continuation(static_cast<unsigned char>(text[stop]))) ++stop;
    }
    p.begin = at;
    p.end = stop;
  }

  json range_json(std::string_view text, const std::vector<size_t>& starts, size_t begin, size_t end) const {
    // Byte offsets become positions in the encoding agreed at initialize.
    const auto [l1, c1] = position_in(text, starts, begin, encoding_);
    const auto [l2, c2] = position_in(text, starts, end, encoding_);
    return {{"start", {{"line", l1}, {"character", c1}}}, {"end", {{"line", l2}, {"character", c2}}}};
  }

  void publish(Document& doc, std::vector<Published> published) {
    // The line table is rebuilt from the text being published, so later ranges for code actions
    // and hover use this same text.
    doc.linted_starts = line_starts(doc.text);
    json diagnostics = json::array();
    for (const Published& p : published) {
      const Violation& v = p.finding;
      json d = {{"range", range_json(doc.text, doc.linted_starts, p.begin, p.end)},
                {"severity", lsp_severity(v.severity)},
                {"code", v.rule_id},
                {"source", "zop-lint"},
                {"message", v.suggestion ? v.message.str() + "\n" + *v.suggestion : v.message.str()}};
      if (const RuleMeta* meta = lookup(v.rule_id); meta && meta->url) d["codeDescription"] = {{"href", *meta->url}};
      diagnostics.push_back(std::move(d));
    }
    // This snapshot is what findings_in and hover compare against before answering.
    doc.linted_version = doc.version;
    doc.linted_text = doc.text;
    doc.published = std::move(published);
    notify("textDocument/publishDiagnostics",
           {{"uri", doc.uri}, {"version", doc.version}, {"diagnostics", std::move(diagnostics)}});
  }

  // The published findings of `doc` on the lines of an LSP range, while the
  // buffer is still the text they were found in.
  std::vector<const Published*> findings_in(const Document& doc, const json& range) const {
    std::vector<const Published*> found;
    // When the buffer has changed since the last publish, byte offsets would point at the wrong
    // text, so no findings are returned.
    if (doc.linted_version != doc.version || doc.linted_text != doc.text) return found;
    const size_t a = offset_of(doc.text, range.at("start").at("line"), range.at("start").at("character"), encoding_);
    const size_t b = offset_of(doc.text, range.at("end").at("line"), range.at("end").at("character"), encoding_);
    const auto& starts = doc.linted_starts;
    // Matching is by whole lines: any finding that starts on a line from the range's first to its
    // last line is included, whatever its columns.
    const uint32_t first = position_in(doc.text, starts, a, encoding_).first;
    const uint32_t last = position_in(doc.text, starts, b, encoding_).first;
    for (const Published& p : doc.published) {
      const uint32_t line = position_in(doc.text, starts, p.begin, encoding_).first;
      if (line >= first && line <= last) found.push_back(&p);
    }
    return found;
  }

  json text_edit(const Document& doc, const Edit& e) const {
    return {{"range", range_json(doc.text, doc.linted_starts, e.begin, e.end)}, {"newText", e.text}};
  }

  json workspace_edit(const Document& doc, const Edit& e) const {
    // Versioned documentChanges let the client refuse the edit if the buffer has moved past the
    // version it was built for.
    return {{"documentChanges",
             {{{"textDocument", {{"uri", doc.uri}, {"version", doc.version}}}, {"edits", {text_edit(doc, e)}}}}}};
  }

  json diagnostic_ref(const Document& doc, const Published& p) const {
    return {{"range", range_json(doc.text, doc.linted_starts, p.begin, p.end)},
            {"code", p.finding.rule_id},
            {"source", "zop-lint"},
            {"message", p.finding.suggestion ? p.finding.message.str() + "\n" + *p.finding.suggestion : p.finding.message.str()}};
  }

  void code_action(const json& id, const json& params) {
    const Document* doc = find(params.at("textDocument"));
    if (!doc) return reply_error(id, kInvalidParams, "Unknown document: " + params.at("textDocument").at("uri").dump());
    json actions = json::array();
    const std::vector<const Published*> found = findings_in(*doc, params.at("range"));
    const std::string_view kind = source_kind(doc->path);
    for (const Published* p : found) {
      if (!p->fix) continue;
      // The finding's own fix description is used when present, otherwise a generic title.
      const std::string description = p->finding.fix ? p->finding.fix->description : std::string("apply the fix");
      actions.push_back({{"title", p->finding.rule_id + ": " + description},
                         {"kind", "quickfix"},
                         {"diagnostics", {diagnostic_ref(*doc, *p)}},
                         {"isPreferred", true},
                         {"edit", workspace_edit(*doc, *p->fix)}});
    }
    std::vector<std::string> offered;
    for (const Published* p : found) {
      // Suppressions are offered once per rule and line, and never for ZOP-PARSE-000. Fix actions
      // above are not deduplicated.
      const std::string key = p->finding.rule_id + "@" + std::to_string(p->finding.line);
      if (p->finding.rule_id == "ZOP-PARSE-000" || std::find(offered.begin(), offered.end(), key) != offered.end())
        continue;
      offered.push_back(key);
      const Edit e = suppression_edit(doc->text, kind, line_begin_of(doc->text, p->begin), p->finding.rule_id);
      actions.push_back({{"title", "Suppress " + p->finding.rule_id + " on this line"},
                         {"kind", "quickfix"},
                         {"diagnostics", {diagnostic_ref(*doc, *p)}},
                         {"edit", workspace_edit(*doc, e)}});
    }
    reply(id, std::move(actions));
  }

  static size_t line_begin_of(std::string_view text, size_t offset) {
    // Searching from offset - 1 makes a line feed at the offset itself belong to the line before.
    // Example: in "ab\ncd", offsets 3 and 4 both give 3, and offset 2 gives 0.
    const size_t nl = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    return offset == 0 || nl == std::string_view::npos ? 0 : nl + 1;
  }

  void hover(const json& id, const json& params) {
    const Document* doc = find(params.at("textDocument"));
    if (!doc) return reply_error(id, kInvalidParams, "Unknown document: " + params.at("textDocument").at("uri").dump());
    // When the buffer differs from the text last linted, a null result is returned rather than
    // stale ranges.
    if (doc->linted_version != doc->version || doc->linted_text != doc->text) return reply(id, nullptr);
    const json& pos = params.at("position");
    const size_t at = offset_of(doc->text, pos.at("line"), pos.at("character"), encoding_);
    std::string text;
    const Published* hit = nullptr;
    for (const Published& p : doc->published) {
      // The end is inclusive, so a cursor just after the underlined word still hovers it.
      if (at < p.begin || at > p.end) continue;
      const RuleMeta* meta = lookup(p.finding.rule_id);
      if (!meta) continue;
      if (!text.empty()) text += "\n\n---\n\n";
      text += "**" + meta->id + "** " + meta->title + "\n\n" + meta->description;
      if (!meta->section.empty()) text += "\n\nGuide: " + meta->section;
      if (meta->url) text += " (" + *meta->url + ")";
      // The text gathers every matching rule with known metadata, while the range returned is the
      // first hit's.
      if (!hit) hit = &p;
    }
    if (!hit) return reply(id, nullptr);
    reply(id, {{"contents", {{"kind", "markdown"}, {"value", text}}},
               {"range", range_json(doc->text, doc->linted_starts, hit->begin, hit->end)}});
  }

  std::ostream& out_;
  ServerOptions options_;
  State state_ = State::Uninitialized;
  Encoding encoding_ = Encoding::Utf16;
  std::string root_;
  std::map<std::string, Document> docs_;
  Inbox* inbox_ = nullptr;
  // Starts at 1, so ending without shutdown then exit, or at the end of input, reports failure.
  int exit_code_ = 1;
};

}  // namespace

// A line past the last one returns the end of the text; a character past its line's end is clamped
// to the line's end by advance_units.
size_t offset_of(std::string_view text, uint32_t line, uint32_t character, Encoding enc) {
  size_t start = 0;
  for (uint32_t l = 0; l < line; ++l) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) return text.size();
    start = nl + 1;
  }
  return advance_units(text, start, line_end(text, start), character, enc);
}

std::pair<uint32_t, uint32_t> position_of(std::string_view text, size_t offset, Encoding enc) {
  offset = std::min(offset, text.size());
  uint32_t line = 0;
  size_t start = 0;
  // Only line feeds strictly before the offset start a new line, so an offset on a line feed is
  // reported at the end of its own line.
  for (size_t nl = text.find('\n'); nl != std::string_view::npos && nl < offset; nl = text.find('\n', nl + 1)) {
    ++line;
    start = nl + 1;
  }
  return {line, units_between(text, start, offset, enc)};
}

std::string uri_to_path(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (uri.substr(0, scheme.size()) != scheme) return {};
  uri.remove_prefix(scheme.size());
  const size_t slash = uri.find('/');  // skip an authority ("localhost")
  if (slash == std::string_view::npos) return {};
  uri.remove_prefix(slash);
  std::string out;
  for (size_t i = 0; i < uri.size(); ++i) {
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    // A '%' followed by fewer than two hex digits is kept as it stands rather than decoded.
    if (uri[i] == '%' && i + 2 < uri.size() + 0 && hex(uri[i + 1]) >= 0 && hex(uri[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(uri[i + 1]) * 16 + hex(uri[i + 2])));
      i += 2;
    } else {
      out.push_back(uri[i]);
    }
  }
  // A path that decodes to hold a NUL byte is refused as empty.
  if (out.find('\0') != std::string::npos) return {};
  return out;
}

std::string path_to_uri(std::string_view path) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    // Bytes other than ASCII letters, digits and "/-._~" are escaped one by one as %XX. Example: a
    // space becomes "%20", and each byte of a multi-byte character is escaped separately.
    if (std::isalnum(c) || std::string_view("/-._~").find(ch) != std::string_view::npos) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(HEX[c >> 4]);
      out.push_back(HEX[c & 15]);
    }
  }
  return out;
}

int serve(std::istream& in, std::ostream& out, const ServerOptions& options) {
  ServerOptions effective = options;
  // Without the reader thread no new message could cut a debounce short, so lints run right after
  // each message.
  if (!options.threaded) effective.debounce_ms = 0;  // nothing could interrupt a wait
  Server server(out, effective);
  if (!options.threaded) {
    for (;;) {
      Incoming m = read_message(in);
      if (m.status == Incoming::End) break;
      // A false from handle means exit was received; lint_due then runs the lints that message
      // made due.
      if (!server.handle(m, nullptr)) break;
      server.lint_due();
    }
    return server.exit_code();
  }
  // The reader owns the input until it ends; at `exit` the server returns
  // while the reader may still wait for bytes that never come, so it is
  // detached rather than joined, and shares the inbox it fills.
  auto inbox = std::make_shared<Inbox>();
  // The thread copies the shared_ptr, so the inbox outlives serve's return while the detached
  // reader still pushes into it.
  std::thread([&in, inbox] {
    for (;;) {
      Incoming m = read_message(in);
      if (m.status == Incoming::End) {
        inbox->close();
        return;
      }
      inbox->push(std::move(m));
    }
  }).detach();
  for (;;) {
    // The wait ends at the next lint's due time. A timeout lints the due documents and waits
    // again.
    std::optional<Incoming> m = inbox->pop(server.next_due());
    if (!m) {
      server.lint_due();
      continue;
    }
    // End comes only after the reader closed the inbox and every message it read has been handled.
    if (m->status == Incoming::End) break;
    if (!server.handle(*m, inbox.get())) break;
    server.lint_due();
  }
  const int code = server.exit_code();
  return code;
}

}  // namespace zop::lsp
