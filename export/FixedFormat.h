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

// The most characters one FormatFixed writes: sign, 309 integer digits of the
// largest double, the point and six decimals, with room to spare.
constexpr size_t kFixedMaxChars = 320;
// The most characters one FormatInteger writes: sign and 19 digits.
constexpr size_t kIntegerMaxChars = 20;

namespace fixed_format_detail {

// Every number below 1000 as text: without leading zeros ("7", length 1) and
// with them ("007"), each in four bytes so that it is copied as one word.
struct DigitTable {
    char plain[1001][4];
    uint8_t length[1001];
    char padded[1000][4];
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
    using fixed_format_detail::kDigits;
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
            const uint32_t whole = millionths / 1000000;   // at most 1000
            const uint32_t fraction = millionths % 1000000;
            const unsigned negative = std::signbit(value) ? 1u : 0u;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            // Sign and whole digits in one word, the point and six decimals
            // in another: two stores instead of one per piece.
            uint32_t whole_text, high_text, low_text;
            std::memcpy(&whole_text, kDigits.plain[whole], 4);
            std::memcpy(&high_text, kDigits.padded[fraction / 1000], 4);
            std::memcpy(&low_text, kDigits.padded[fraction % 1000], 4);
            const uint64_t head = (uint64_t(whole_text) << (8 * negative)) | ('-' & (0u - negative));
            const uint64_t tail = '.' | (uint64_t(high_text) << 8) | (uint64_t(low_text) << 32);
            std::memcpy(out, &head, 8);
            out += kDigits.length[whole] + negative;
            std::memcpy(out, &tail, 8);
#else
            *out = '-';
            out += negative;
            std::memcpy(out, kDigits.plain[whole], 4);
            out += kDigits.length[whole];
            *out = '.';
            std::memcpy(out + 1, kDigits.padded[fraction / 1000], 4);
            std::memcpy(out + 4, kDigits.padded[fraction % 1000], 4);
#endif
            return out + 7;
        }
    }
    return FormatFixedExact(out, value);
}
