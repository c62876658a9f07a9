// The language server on arbitrary message streams: it must answer or ignore
// every message and end when the input ends, whatever the bytes.
//
// An input starting with an even byte is the raw stream (framing included);
// otherwise the rest is cut at NUL bytes into message bodies, each framed
// correctly after an `initialize`, so the fuzzer reaches the handlers rather
// than spending its time on headers.
#include <sstream>
#include <string>

#include "fuzz_common.hpp"
#include "lsp/lsp.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string stream;
  if (data[0] % 2 == 0) {
    stream = bytes;
  } else {
    auto frame = [&](std::string_view body) {
      stream += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
      stream += body;
    };
    frame(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"capabilities":{}}})");
    size_t start = 0;
    while (start <= bytes.size()) {
      size_t nul = bytes.find('\0', start);
      if (nul == std::string::npos) nul = bytes.size();
      frame(std::string_view(bytes).substr(start, nul - start));
      start = nul + 1;
    }
  }
  std::istringstream in(stream);
  std::ostringstream out;
  zop::lsp::serve(in, out, zop::lsp::ServerOptions{0, false});
  return 0;
}
