#include "FixedFormat.h"

namespace zqm {

char* FormatFixedExact(char* out, double value)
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
    *out = '.';
    const uint32_t fraction = static_cast<uint32_t>(millionths % 1000000);
    std::memcpy(out + 1, fixed_format_detail::kDigits.padded[fraction / 1000], 4);
    std::memcpy(out + 4, fixed_format_detail::kDigits.padded[fraction % 1000], 4);
    return out + 7;
}

char* FormatCornerLong(char* out, int64_t value)
{
    char* const digits = out;
    out = FormatInteger(out, value);
    const size_t length = static_cast<size_t>(out - digits);
    for (int copy = 0; copy < 2; ++copy) {
        *out = '/';
        std::memmove(out + 1, digits, length);
        out += 1 + length;
    }
    return out;
}

} // namespace zqm
