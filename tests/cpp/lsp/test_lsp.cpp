// The language server: positions in both encodings, URIs, and the protocol
// on a scripted message stream (one message after the other, no debounce).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "lsp/lsp.hpp"

using namespace zop::lsp;
using json = nlohmann::json;

namespace {

// Content-Length counts the bytes of the dumped body; the header is the only one sent.
std::string frame(const json& message) {
  const std::string body = message.dump();
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

json request(int id, const std::string& method, json params = json::object()) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

json notification(const std::string& method, json params) {
  return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

// Runs the server over `input` and returns every message it wrote.
std::vector<json> converse(const std::string& input, int* status = nullptr) {
  std::istringstream in(input);
  std::ostringstream out;
  // Runs the server to the end of the input before any output is parsed.
  const int rc = serve(in, out, ServerOptions{0, false});
  if (status) *status = rc;
  std::vector<json> messages;
  const std::string text = out.str();
  size_t at = 0;
  // Assumes each message has a single header whose value follows its first colon; parsing stops at
  // the first frame without both.
  while (at < text.size()) {
    const size_t colon = text.find(':', at);
    const size_t blank = text.find("\r\n\r\n", at);
    if (colon == std::string::npos || blank == std::string::npos) break;
    // The substring starts with a space, which stoul skips.
    const size_t length = std::stoul(text.substr(colon + 1, blank - colon - 1));
    messages.push_back(json::parse(text.substr(blank + 4, length)));
    at = blank + 4 + length;
  }
  return messages;
}

// Notifications carry no id, so only responses can match; the first match wins.
const json* response(const std::vector<json>& messages, int id) {
  for (const json& m : messages)
    if (m.contains("id") && m["id"] == id) return &m;
  return nullptr;
}

// Collects each diagnostics publication for the uri in the order sent, so tests can count and
// index them.
std::vector<json> diagnostics_of(const std::vector<json>& messages, const std::string& uri) {
  std::vector<json> published;
  for (const json& m : messages)
    if (m.value("method", "") == "textDocument/publishDiagnostics" && m["params"]["uri"] == uri)
      published.push_back(m["params"]["diagnostics"]);
  return published;
}

// Without utf32 the client names no encodings, so the server falls back to UTF-16 (checked in the
// lifecycle test).
json init(bool utf32) {
  json caps = json::object();
  if (utf32) caps["general"] = {{"positionEncodings", {"utf-32", "utf-16"}}};
  return request(1, "initialize", {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", caps}});
}

}  // namespace

TEST(LspPositions, BothEncodingsAgreeOnTheBytes) {
  // "a😀b" then "é": the emoji is one code point but two UTF-16 units.
  const std::string text = "a\xF0\x9F\x98\x80" "b\n\xC3\xA9x\n";
  struct Case {
    uint32_t line, character;
    Encoding enc;
    size_t offset;
  };
  // In UTF-16, character 3 is after 'a' (1 unit) and the emoji (2 units), so byte 5; character 2
  // falls inside the pair and maps back to byte 1. A line past the last one gives the text's size.
  const std::vector<Case> cases = {
      {0, 0, Encoding::Utf16, 0}, {0, 1, Encoding::Utf16, 1}, {0, 3, Encoding::Utf16, 5},
      {0, 2, Encoding::Utf16, 1},  // inside the surrogate pair: not past the emoji
      {0, 2, Encoding::Utf32, 5}, {0, 99, Encoding::Utf16, 6},  // beyond the line: its end
      {1, 1, Encoding::Utf16, 9}, {1, 1, Encoding::Utf32, 9}, {7, 0, Encoding::Utf16, text.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + ":" + std::to_string(c.character));
    EXPECT_EQ(offset_of(text, c.line, c.character, c.enc), c.offset);
  }
  // Offset 6 is the first newline: 1 + 2 + 1 = 4 units in UTF-16, three code points in UTF-32.
  EXPECT_EQ(position_of(text, 6, Encoding::Utf16), std::make_pair(0u, 4u));
  EXPECT_EQ(position_of(text, 6, Encoding::Utf32), std::make_pair(0u, 3u));
  EXPECT_EQ(position_of(text, 10, Encoding::Utf16), std::make_pair(1u, 2u));
}

TEST(LspPositions, Uris) {
  // Percent escapes are decoded, a localhost host is dropped, a non-file scheme gives "", and an
  // escaped NUL is refused with "".
  EXPECT_EQ(uri_to_path("file:///home/a/my%20paper.tex"), "/home/a/my paper.tex");
  EXPECT_EQ(uri_to_path("file://localhost/x.tex"), "/x.tex");
  EXPECT_EQ(uri_to_path("untitled:Untitled-1"), "");
  EXPECT_EQ(uri_to_path("file:///a%00b"), "");
  EXPECT_EQ(path_to_uri("/home/a/my paper.tex"), "file:///home/a/my%20paper.tex");
  // Space and '#' must be escaped going out and decoded coming back for the round trip to hold.
  EXPECT_EQ(uri_to_path(path_to_uri("/d/\xC3\xA9 #1.tex")), "/d/\xC3\xA9 #1.tex");
}

TEST(LspProtocol, LifecycleAndErrors) {
  // A request before initialize, an unknown method, a bad header, bad JSON, shutdown, a request
  // after shutdown, and exit, in that order.
  std::string input = frame(request(7, "textDocument/hover")) + frame(init(false)) +
                      frame(notification("initialized", json::object())) + frame(request(2, "no/such/method")) +
                      "Content-Length: nope\r\n\r\n" + "Content-Length: 3\r\n\r\n{x}" + frame(request(3, "shutdown")) +
                      frame(request(4, "textDocument/hover")) + frame(notification("exit", json::object()));
  int status = -1;
  const std::vector<json> out = converse(input, &status);
  EXPECT_EQ(status, 0);
  ASSERT_NE(response(out, 7), nullptr);
  // The server answers a request sent before initialize with an error instead of ignoring it.
  EXPECT_EQ((*response(out, 7))["error"]["code"], -32002);
  ASSERT_NE(response(out, 1), nullptr);
  EXPECT_EQ((*response(out, 1))["result"]["capabilities"]["positionEncoding"], "utf-16");
  EXPECT_EQ((*response(out, 2))["error"]["code"], -32601);
  EXPECT_EQ((*response(out, 3))["result"], nullptr);
  // After shutdown any further request is refused as invalid.
  EXPECT_EQ((*response(out, 4))["error"]["code"], -32600);
  int parse_errors = 0;
  for (const json& m : out)
    if (m.contains("error") && m["error"]["code"] == -32700) ++parse_errors;
  // Each broken frame gets its own error reply and the stream goes on to the next frame.
  EXPECT_EQ(parse_errors, 2);  // the broken header and the broken JSON
  // exit without shutdown
  converse(frame(init(false)) + frame(notification("exit", json::object())), &status);
  // Exiting without a prior shutdown makes serve return 1, where the run above returned 0.
  EXPECT_EQ(status, 1);
}

TEST(LspProtocol, DiagnosticsEditsActionsAndHover) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("zop-lsp-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The file is never written; the server works only from the text sent in didOpen.
  const std::string uri = path_to_uri((dir / "paper.tex").string());
  // An emoji before the finding: columns must not shift in UTF-16.
  const std::string text = "\xF0\x9F\x98\x80 Use \\code{x<-1} here.\n";
  const json open = notification("textDocument/didOpen",
                                 {{"textDocument", {{"uri", uri}, {"languageId", "latex"}, {"version", 1}, {"text", text}}}});
  for (bool utf32 : {false, true}) {
    SCOPED_TRACE(utf32 ? "utf-32" : "utf-16");
    // The emoji counts 2 units in UTF-16 and 1 in UTF-32; plus the space and "Use " that puts
    // "\code" at 7 or 6.
    const uint32_t col = utf32 ? 6 : 7;  // of "\code"
    // col + 7 to col + 9 is the "<-" inside the braces; replacing it with " <- " must make the
    // finding go away.
    const json change = notification(
        "textDocument/didChange",
        {{"textDocument", {{"uri", uri}, {"version", 2}}},
         {"contentChanges", {{{"range", {{"start", {{"line", 0}, {"character", col + 7}}}, {"end", {{"line", 0}, {"character", col + 9}}}}},
                              {"text", " <- "}}}}});
    const std::string input = frame(init(utf32)) + frame(open) +
                              frame(request(5, "textDocument/codeAction",
                                            {{"textDocument", {{"uri", uri}}},
                                             {"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 1}}}}},
                                             {"context", {{"diagnostics", json::array()}}}})) +
                              frame(request(6, "textDocument/hover",
                                            {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 0}, {"character", col + 1}}}})) +
                              frame(change) +
                              frame(notification("textDocument/didClose", {{"textDocument", {{"uri", uri}}}})) +
                              frame(request(8, "textDocument/hover",
                                            {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 0}, {"character", 0}}}}));
    const std::vector<json> out = converse(input);
    const std::vector<json> published = diagnostics_of(out, uri);
    // Opening, the change and closing each publish once; the close publishes an empty list.
    ASSERT_EQ(published.size(), 3u);  // open, change, close
    const json* code = nullptr;
    for (const json& d : published[0])
      if (d["code"] == "ZOP-CODE-003") code = &d;
    ASSERT_NE(code, nullptr);
    EXPECT_EQ((*code)["range"]["start"]["character"], col);
    EXPECT_EQ((*code)["source"], "zop-lint");
    // 2 is the LSP warning severity.
    EXPECT_EQ((*code)["severity"], 2);
    for (const json& d : published[1]) EXPECT_NE(d["code"], "ZOP-CODE-003");
    EXPECT_TRUE(published[2].empty());
    // The suppression action appends the comment to the finding's line.
    bool suppress = false;
    for (const json& a : (*response(out, 5))["result"])
      if (a["title"] == "Suppress ZOP-CODE-003 on this line") {
        suppress = true;
        const json& edit = a["edit"]["documentChanges"][0]["edits"][0];
        EXPECT_EQ(edit["newText"], " % zop-lint: ignore ZOP-CODE-003");
        // The line has 23 code points and 24 UTF-16 units, so the comment is inserted at its end.
        EXPECT_EQ(edit["range"]["start"]["character"], utf32 ? 23 : 24);
      }
    EXPECT_TRUE(suppress);
    const json& hover = (*response(out, 6))["result"];
    ASSERT_TRUE(hover.is_object());
    EXPECT_NE(hover["contents"]["value"].get<std::string>().find("ZOP-CODE-003"), std::string::npos);
    // After didClose the document is gone, so a hover on it is rejected as invalid params.
    EXPECT_EQ((*response(out, 8))["error"]["code"], -32602);  // closed: unknown document
  }
  fs::remove_all(dir);
}

TEST(LspProtocol, HostileStreamsEndCleanly) {
  // Empty input, a length too large for any integer, bytes with no header, a body cut short,
  // messages that are not objects or have wrong-typed fields, and ranges with missing or
  // non-object ends.
  const std::vector<std::string> inputs = {
      "", "Content-Length: 99999999999999999999\r\n\r\n", std::string(100000, 'x'),
      "Content-Length: 10\r\n\r\n{}",  // body cut short
      frame(init(false)) + frame(json::array({1, 2})) + frame(json("text")) +
          frame(notification("textDocument/didChange", {{"textDocument", 5}})) +
          frame(request(9, "textDocument/codeAction", {{"textDocument", {{"uri", 3}}}})),
      // A change whose range lacks its ends, on an open document.
      frame(init(false)) +
          frame(notification("textDocument/didOpen",
                             {{"textDocument", {{"uri", "untitled:a"}, {"languageId", "latex"}, {"text", "x"}}}})) +
          frame(notification("textDocument/didChange", {{"textDocument", {{"uri", "untitled:a"}}},
                                                        {"contentChanges", {{{"range", {{"start", json::object()}}}, {"text", "y"}}}}})) +
          frame(notification("textDocument/didChange", {{"textDocument", {{"uri", "untitled:a"}}},
                                                        {"contentChanges", {{{"range", 1}, {"text", "y"}}}}})),
  };
  // Only that serve returns on each stream is checked, with no crash and no hang.
  for (const std::string& input : inputs) converse(input);
}
