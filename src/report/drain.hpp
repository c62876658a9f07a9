// Long report texts handed on in pieces as they are written.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

namespace zop {

// Takes the text written so far and leaves `text` empty: lets a caller move a
// long text elsewhere in pieces instead of holding it whole.
using Drain = std::function<void(std::string& text)>;

// The size from which a writer hands its text on: pieces this large cost
// nothing measurable to pass on, and a report worth cutting up is far longer.
inline constexpr size_t kDrainPiece = size_t(4) << 20;

// Hands `out` to `drain`, when there is one, once it holds a piece. Writers
// call it where a piece may end: between records, never inside a character.
inline void drain_full_piece(std::string& out, const Drain& drain) {
  if (drain && out.size() >= kDrainPiece) drain(out);
}

}  // namespace zop
