/*
 * Finds where needle first starts in text at or after from. With SSE2, each step tests eight
 * candidate starts by matching needle's first and last characters together, and checks the middle
 * only where both agree. A plain loop then covers the remaining starts.
 */
#include "app/pos/text_find.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define MOXA_TEXT_FIND_SSE2 1
#endif

namespace text_find {

std::size_t find(std::u16string_view text, std::u16string_view needle, std::size_t from) {
    const std::size_t n = needle.size();
    // Testing text.size() < n first keeps text.size() - n from wrapping below zero.
    if (n == 0 || text.size() < n || from > text.size() - n) return std::u16string_view::npos;
    const std::size_t lastStart = text.size() - n;
    const char16_t* at = text.data();
    std::size_t i = from;
#ifdef MOXA_TEXT_FIND_SSE2
    const __m128i first = _mm_set1_epi16(short(needle.front()));
    const __m128i last = _mm_set1_epi16(short(needle.back()));
    // Eight starts at a time while all eight lie at or before the last start (so both loads stay in text).
    for (; i + 8 <= lastStart + 1; i += 8) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i));
        const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i + n - 1));
        // Each 16-bit lane that matches sets two mask bits, so lane k sets bits 2k and 2k+1.
        auto mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(heads, first), _mm_cmpeq_epi16(tails, last))));
        while (mask) {
            const int bit = std::countr_zero(mask);
            // For example, bit 6 is lane 3, which is start i + 3.
            const std::size_t start = i + std::size_t(bit / 2);
            // When n is at most 2, the first and last characters are the whole needle.
            if (n <= 2 || std::equal(needle.begin() + 1, needle.end() - 1, at + start + 1)) return start;
            mask &= ~(3u << bit);  // both bytes of that character
        }
    }
#endif
    // Picks up where the eight-wide loop stopped, so fewer than eight starts remain; without SSE2
    // it covers every start.
    for (; i <= lastStart; ++i)
        if (at[i] == needle.front() && std::equal(needle.begin() + 1, needle.end(), at + i + 1)) return i;
    return std::u16string_view::npos;
}

}  // namespace text_find
