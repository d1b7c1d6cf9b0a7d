#include "QuotedName.h"

#include <cstddef>
#include <cstdint>

namespace {

// The length of the UTF-8 character at text[at] (shortest form, no
// surrogate, at most U+10FFFF), or 0 when the bytes there are none.
size_t CharacterLength(const std::string& text, size_t at, uint32_t& code)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() - at < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    const uint32_t shortest[] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (code < shortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// Control characters (C0, DEL, C1) and the line and paragraph separators,
// which a terminal or a log reader may take for a line break.
bool Unprintable(uint32_t code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029;
}

// The byte as it stands inside $'...'.
void AppendEscape(std::string& out, unsigned char byte)
{
    static const char named[] = "\a\b\t\n\v\f\r";
    static const char letters[] = "abtnvfr";
    for (size_t i = 0; named[i]; ++i) {
        if (byte == static_cast<unsigned char>(named[i])) {
            out += '\\';
            out += letters[i];
            return;
        }
    }
    out += '\\';
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
}

} // namespace

std::string QuotedName(const std::string& name)
{
    // The bytes that must be escaped: each piece of the name is either kept
    // as it is or escaped byte by byte.
    bool any = false;
    for (size_t at = 0; at < name.size() && !any;) {
        uint32_t code = 0;
        const size_t length = CharacterLength(name, at, code);
        any = length == 0 || Unprintable(code);
        at += length ? length : 1;
    }
    if (!any)
        return name;

    std::string out = "'";
    bool escaping = false;   // inside $'...'
    for (size_t at = 0; at < name.size();) {
        uint32_t code = 0;
        const size_t length = CharacterLength(name, at, code);
        const bool escape = length == 0 || Unprintable(code);
        const size_t taken = length ? length : 1;
        if (escape && !escaping) {
            out += "'$'";
            escaping = true;
        } else if (!escape && escaping) {
            out += "''";
            escaping = false;
        }
        if (escape) {
            for (size_t i = 0; i < taken; ++i)
                AppendEscape(out, static_cast<unsigned char>(name[at + i]));
        } else if (name[at] == '\'') {
            out += "'\\''";
        } else {
            out.append(name, at, taken);
        }
        at += taken;
    }
    // Closes the quotes or the $'...' the name ends in.
    out += '\'';
    return out;
}
