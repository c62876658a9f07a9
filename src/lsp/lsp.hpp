// The language server: findings while the author writes, over the Language
// Server Protocol (JSON-RPC 2.0 with Content-Length framing on a byte stream).
//
// The server lints the open buffer's text, not the file on disk, together with
// the manuscript's other files (bibliographies and sources beside it, open
// buffers taking precedence over disk), under the workspace's configuration.
#pragma once
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zop::lsp {

struct ServerOptions {
  // Quiet time after the last change before a buffer is linted again. Zero
  // lints after every message, which tests and the fuzz target use.
  uint32_t debounce_ms = 150;
  // Read messages on a separate thread, so that a newer change can supersede
  // the result of an older run. Off: one message after the other.
  bool threaded = true;
};

// Serves one client until `exit` or the end of the input. Returns the exit
// status the protocol asks for: 0 after `shutdown` then `exit`, 1 otherwise.
int serve(std::istream& in, std::ostream& out, const ServerOptions& options = {});

// Position encodings a client and server agree on.
enum class Encoding : uint8_t { Utf16, Utf32 };

// Byte offset in `text` (UTF-8) of an LSP position. Lines end at a line
// feed; a character beyond the end of its line means the line's end, and a
// line beyond the last means the end of the text.
size_t offset_of(std::string_view text, uint32_t line, uint32_t character, Encoding enc);

// The LSP position of a byte offset in `text`.
std::pair<uint32_t, uint32_t> position_of(std::string_view text, size_t offset, Encoding enc);

// "file:///a/b%20c.tex" -> "/a/b c.tex"; "" for other schemes.
std::string uri_to_path(std::string_view uri);
std::string path_to_uri(std::string_view path);

}  // namespace zop::lsp
