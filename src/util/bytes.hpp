// Finding the next of a few ASCII bytes in a byte text, sixteen bytes at a
// time where the machine allows: whole-text scans that act on a handful of
// characters pass over everything else this way.
#pragma once
#include <array>
#include <cstddef>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zop {

// The first position in [i, n) whose byte is one of `set`, or n.
template <size_t N>
size_t find_any_byte(const unsigned char* s, size_t i, size_t n, const std::array<char, N>& set) {
#if defined(__SSE2__)
  while (i + 16 <= n) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i hit = _mm_setzero_si128();
    for (char c : set) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(block, _mm_set1_epi8(c)));
    if (const int mask = _mm_movemask_epi8(hit)) return i + size_t(__builtin_ctz(unsigned(mask)));
    i += 16;
  }
#endif
  for (; i < n; ++i)
    for (char c : set)
      if (s[i] == static_cast<unsigned char>(c)) return i;
  return n;
}

// Calls f(i) for every position i in [0, n) whose byte is c, in order.
template <class F>
void for_each_byte(const unsigned char* s, size_t n, char c, F&& f) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(c);
  for (; i + 16 <= n; i += 16) {
    unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), wanted)));
    for (; mask; mask &= mask - 1) f(i + size_t(__builtin_ctz(mask)));
  }
#endif
  for (; i < n; ++i)
    if (s[i] == static_cast<unsigned char>(c)) f(i);
}

}  // namespace zop
