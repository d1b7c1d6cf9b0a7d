#pragma once
// Number formatting for the exported text files. The text is the same as
// printf's "%f" (six digits after the point, rounded to nearest, ties to
// even) and "%d" give in the C locale, whatever locale the process runs in:
// OBJ readers want a decimal point, and a toolkit that sets the locale from
// the environment would otherwise turn it into a comma. Nothing here looks at
// the locale, and it is several times faster than printf.

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zqm {

// The most characters one FormatFixed writes: sign, 309 integer digits of the
// largest double, the point and six decimals, with room to spare.
constexpr size_t kFixedMaxChars = 320;
// The most characters one FormatInteger writes: sign and 19 digits.
constexpr size_t kIntegerMaxChars = 20;
// The most characters one FormatCorner writes: three integers, two slashes.
constexpr size_t kCornerMaxChars = 3 * kIntegerMaxChars + 2;

namespace fixed_format_detail {

// Every number below 1000 as text: without leading zeros ("7", length 1) and
// with them ("007"), each in four bytes so that it is copied as one word.
struct DigitTable {
    char plain[1001][4];
    uint8_t length[1001];
    char padded[1000][4];
};

// The start of "%f"'s text for each whole part below 1001 and each sign: the
// minus sign if negative, the whole digits and the point, with the number of
// those characters in the last byte, so that one load gives both. Index
// [whole][negative]. The bytes are in memory order, for an 8-byte store.
struct HeadTable {
    char text[1001][2][8];
};

constexpr DigitTable MakeDigitTable()
{
    DigitTable table{};
    for (int n = 0; n <= 1000; ++n) {
        const char digits[4] = { static_cast<char>('0' + n / 100 % 10), static_cast<char>('0' + n / 10 % 10),
                                 static_cast<char>('0' + n % 10), static_cast<char>('0' + n / 1000) };
        const int length = n >= 1000 ? 4 : n >= 100 ? 3 : n >= 10 ? 2 : 1;
        for (int k = 0; k < length; ++k)
            table.plain[n][k] = n >= 1000 ? "1000"[k] : digits[3 - length + k];
        table.length[n] = static_cast<uint8_t>(length);
        if (n < 1000)
            for (int k = 0; k < 3; ++k)
                table.padded[n][k] = digits[k];
    }
    return table;
}

inline constexpr DigitTable kDigits = MakeDigitTable();

constexpr HeadTable MakeHeadTable()
{
    HeadTable table{};
    for (int whole = 0; whole <= 1000; ++whole)
        for (int negative = 0; negative < 2; ++negative) {
            char* text = table.text[whole][negative];
            int length = 0;
            if (negative)
                text[length++] = '-';
            for (int k = 0; k < kDigits.length[whole]; ++k)
                text[length++] = kDigits.plain[whole][k];
            text[length++] = '.';
            text[7] = static_cast<char>(length);
        }
    return table;
}

inline constexpr HeadTable kHeads = MakeHeadTable();

// The text of a value whose magnitude rounds to millionths below 1001 * 10^6
// (the whole part at most 1000): sign, whole digits, point, six decimals.
inline char* PutMillionths(char* out, uint32_t millionths, unsigned negative)
{
    const uint32_t whole = millionths / 1000000;
    const uint32_t fraction = millionths % 1000000;
    // Sign, whole digits and point in one store, from one load that also
    // gives their count; the six decimals in another.
    const char* head = kHeads.text[whole][negative];
    std::memcpy(out, head, 8);
    out += head[7];
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint32_t high_text, low_text;
    std::memcpy(&high_text, kDigits.padded[fraction / 1000], 4);
    std::memcpy(&low_text, kDigits.padded[fraction % 1000], 4);
    const uint64_t tail = high_text | (uint64_t(low_text) << 24);
    std::memcpy(out, &tail, 8);
#else
    std::memcpy(out, kDigits.padded[fraction / 1000], 4);
    std::memcpy(out + 3, kDigits.padded[fraction % 1000], 4);
#endif
    return out + 6;
}

} // namespace fixed_format_detail

// Writes value at out as "%d" prints it and returns the end. Needs room for
// kIntegerMaxChars characters.
inline char* FormatInteger(char* out, int64_t value)
{
    using fixed_format_detail::kDigits;
    // The numbers of a face line: up to six digits, three at a time.
    if (value >= 0 && value < 1000000) {
        const uint32_t high = static_cast<uint32_t>(value) / 1000;
        const uint32_t low = static_cast<uint32_t>(value) % 1000;
        if (high == 0) {
            std::memcpy(out, kDigits.plain[low], 4);
            return out + kDigits.length[low];
        }
        std::memcpy(out, kDigits.plain[high], 4);
        out += kDigits.length[high];
        std::memcpy(out, kDigits.padded[low], 4);
        return out + 3;
    }
    return std::to_chars(out, out + kIntegerMaxChars, value).ptr;
}

// FormatFixed for any value, from its exact binary value.
char* FormatFixedExact(char* out, double value);

// Writes value at out as "%f" prints it and returns the end. Needs room for
// kFixedMaxChars characters. Infinities and NaNs come out as printf spells
// them ("inf", "-inf", "nan", "-nan"); a negative value that rounds to zero
// keeps its sign ("-0.000000"), as with printf.
inline char* FormatFixed(char* out, double value)
{
    const double magnitude = std::fabs(value);
    // The values of a model are mostly below 1000, and their millionths are
    // found in double: adding 2^52 rounds the product to an integer. The
    // product itself is rounded, but below 2^30 every half is a double and
    // rounding never steps over one, so the integer is the exact product's
    // nearest unless the product came out as a half, which goes the exact way
    // (the exact product may lie on either side of it, or on it).
    if (magnitude < 1000.0) {   // not for NaN
        const double scaled = magnitude * 1e6;
        const double rounded = (scaled + 0x1p52) - 0x1p52;
        if (std::fabs(scaled - rounded) < 0.5) {
            const uint32_t millionths = static_cast<uint32_t>(rounded);
            return fixed_format_detail::PutMillionths(out, millionths, std::signbit(value) ? 1u : 0u);
        }
    }
    return FormatFixedExact(out, value);
}

// Writes first and second as FormatFixed does, with one space between. With
// SSE2 (every x86-64 has it) the two are scaled, rounded and checked for the
// common case side by side, the same steps in two lanes.
inline char* FormatFixedPair(char* out, double first, double second)
{
#if defined(__SSE2__)
    const __m128d values = _mm_set_pd(second, first);
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d magnitude = _mm_andnot_pd(sign, values);
    const __m128d scaled = _mm_mul_pd(magnitude, _mm_set1_pd(1e6));
    // 2^52 plus the rounded millionths: the integer is the low bits.
    const __m128d shifted = _mm_add_pd(scaled, _mm_set1_pd(0x1p52));
    const __m128d error = _mm_sub_pd(scaled, _mm_sub_pd(shifted, _mm_set1_pd(0x1p52)));
    const __m128d common = _mm_and_pd(_mm_cmplt_pd(magnitude, _mm_set1_pd(1000.0)),
                                      _mm_cmplt_pd(_mm_andnot_pd(sign, error), _mm_set1_pd(0.5)));
    if (_mm_movemask_pd(common) == 3) {
        const unsigned negative = static_cast<unsigned>(_mm_movemask_pd(values));
        const __m128i bits = _mm_castpd_si128(shifted);
        const uint32_t millionths0 = static_cast<uint32_t>(_mm_cvtsi128_si32(bits));
        const uint32_t millionths1 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(bits, bits)));
        out = fixed_format_detail::PutMillionths(out, millionths0, negative & 1);
        *out++ = ' ';
        return fixed_format_detail::PutMillionths(out, millionths1, negative >> 1);
    }
#endif
    out = FormatFixed(out, first);
    *out++ = ' ';
    return FormatFixed(out, second);
}

// FormatCorner for a number below 0 or from 10^6 on, which a model of
// 32-bit indices can have but seldom does: kept out of line so that the
// common case below stays small enough to be inlined into a face loop.
char* FormatCornerLong(char* out, int64_t value);

// Writes value three times with a slash between, as "%d/%d/%d" prints it
// given value thrice: an OBJ face corner that uses the one number for its
// position, texture coordinate and normal. Needs room for
// kCornerMaxChars characters. The digits of a number below 10^6 are taken
// from the digit table once and stored three times.
inline char* FormatCorner(char* out, int64_t value)
{
    using fixed_format_detail::kDigits;
    if (value < 0 || value >= 1000000)
        return FormatCornerLong(out, value);
    const uint32_t high = static_cast<uint32_t>(value) / 1000;
    const uint32_t low = static_cast<uint32_t>(value) % 1000;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The digits in one word, and with the slash in one more: three stores.
    uint32_t lead_text, low_text;
    std::memcpy(&lead_text, kDigits.plain[high != 0 ? high : low], 4);
    std::memcpy(&low_text, kDigits.padded[low], 4);
    uint64_t digits = lead_text;
    size_t length = kDigits.length[high != 0 ? high : low];
    if (high != 0) {
        digits |= uint64_t(low_text) << (8 * length);
        length += 3;
    }
    const uint64_t slashed = digits | (uint64_t('/') << (8 * length));
    std::memcpy(out, &slashed, 8);
    out += length + 1;
    std::memcpy(out, &slashed, 8);
    out += length + 1;
    std::memcpy(out, &digits, 8);
    return out + length;
#else
    const uint32_t lead = high != 0 ? high : low;
    for (int copy = 0; copy < 3; ++copy) {
        std::memcpy(out, kDigits.plain[lead], 4);
        out += kDigits.length[lead];
        if (high != 0) {
            std::memcpy(out, kDigits.padded[low], 4);
            out += 3;
        }
        *out++ = '/';
    }
    return out - 1;
#endif
}

} // namespace zqm
