/*
 * Tries a strict UTF-8 conversion first and falls back to an escaping one when that fails.
 */
#include "ToolkitText.h"

#include <wx/strconv.h>

wxString TextFromUtf8(const std::string& text)
{
    wxString converted = wxString::FromUTF8(text.data(), text.size());
    // FromUTF8 gives an empty string for invalid input, so only non-empty text needs the second
    // attempt.
    if (converted.empty() && !text.empty())
        converted = wxString(text.data(), wxMBConvUTF8(wxMBConvUTF8::MAP_INVALID_UTF8_TO_OCTAL),
                             text.size());
    return converted;
}
