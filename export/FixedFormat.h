#pragma once
// Number formatting for the exported text files. The text is the same as
// printf's "%f" (six digits after the point) and "%d" give in the C locale,
// whatever locale the process runs in: OBJ readers want a decimal point, and
// a toolkit that sets the locale from the environment would otherwise turn it
// into a comma. std::to_chars never looks at the locale and is much faster.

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

// Writes value at out as "%f" prints it and returns the end. Needs room for
// kFixedMaxChars characters. Infinities and NaNs come out as printf spells
// them ("inf", "-inf", "nan", "-nan"), the sign of a NaN included.
inline char* FormatFixed(char* out, double value)
{
    if (!std::isfinite(value)) {
        const char* text = std::isnan(value) ? (std::signbit(value) ? "-nan" : "nan")
                                             : (std::signbit(value) ? "-inf" : "inf");
        const size_t length = std::strlen(text);
        std::memcpy(out, text, length);
        return out + length;
    }
    return std::to_chars(out, out + kFixedMaxChars, value, std::chars_format::fixed, 6).ptr;
}

// Writes value at out as "%d" prints it and returns the end. Needs room for
// kIntegerMaxChars characters.
inline char* FormatInteger(char* out, int64_t value)
{
    return std::to_chars(out, out + kIntegerMaxChars, value).ptr;
}
