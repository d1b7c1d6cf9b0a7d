#pragma once
// Number formatting for the exported text files. The text is the same as
// printf's "%f" (six digits after the point, rounded to nearest, ties to
// even) and "%d" give in the C locale, whatever locale the process runs in:
// OBJ readers want a decimal point, and a toolkit that sets the locale from
// the environment would otherwise turn it into a comma. Nothing here looks at
// the locale, and it is several times faster than printf.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The most characters one FormatFixed writes: sign, 309 integer digits of the
// largest double, the point and six decimals, with room to spare.
constexpr size_t kFixedMaxChars = 320;
// The most characters one FormatInteger writes: sign and 19 digits.
constexpr size_t kIntegerMaxChars = 20;

// Writes value at out as "%d" prints it and returns the end. Needs room for
// kIntegerMaxChars characters.
inline char* FormatInteger(char* out, int64_t value)
{
    return std::to_chars(out, out + kIntegerMaxChars, value).ptr;
}

// Writes value at out as "%f" prints it and returns the end. Needs room for
// kFixedMaxChars characters. Infinities and NaNs come out as printf spells
// them ("inf", "-inf", "nan", "-nan"); a negative value that rounds to zero
// keeps its sign ("-0.000000"), as with printf.
inline char* FormatFixed(char* out, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int biasedExponent = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t mantissa = bits & ((uint64_t(1) << 52) - 1);

    if (biasedExponent == 0x7FF) {
        const char* text = mantissa ? (negative ? "-nan" : "nan") : (negative ? "-inf" : "inf");
        const size_t length = std::strlen(text);
        std::memcpy(out, text, length);
        return out + length;
    }
    // value = mantissa * 2^exponent exactly.
    int exponent = -1074;
    if (biasedExponent != 0) {
        mantissa |= uint64_t(1) << 52;
        exponent = biasedExponent - 1075;
    }
    // From 2^44 on the value in millionths would not fit in 64 bits; such
    // numbers are rare in a model and go the general way. Below, exponent is
    // therefore at most -9.
    if (exponent > 43 - 52)
        return std::to_chars(out, out + kFixedMaxChars, value, std::chars_format::fixed, 6).ptr;

    // The value in millionths, rounded to nearest with ties to even. The
    // product mantissa * 10^6 is below 2^73 and exact in 128 bits. Adding just
    // under a half, plus one more when the truncated value is odd, rounds
    // ties to even without a branch; from a shift of 74 on the value is below
    // half a millionth.
    uint64_t millionths = 0;
    const int shift = -exponent;
    if (shift < 74) {
        const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * 1000000u;
        const unsigned __int128 odd = (scaled >> shift) & 1;
        const unsigned __int128 belowHalf = (static_cast<unsigned __int128>(1) << (shift - 1)) - 1;
        millionths = static_cast<uint64_t>((scaled + belowHalf + odd) >> shift);
    }

    *out = '-';
    out += negative;
    out = std::to_chars(out, out + kIntegerMaxChars, millionths / 1000000).ptr;
    *out++ = '.';
    // Six digits in three pairs keeps the chain of divisions short.
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    const uint32_t fraction = static_cast<uint32_t>(millionths % 1000000);
    const uint32_t low = fraction % 10000;
    std::memcpy(out, kPairs + 2 * (fraction / 10000), 2);
    std::memcpy(out + 2, kPairs + 2 * (low / 100), 2);
    std::memcpy(out + 4, kPairs + 2 * (low % 100), 2);
    return out + 6;
}
