#include "WxMessageSink.h"

#include "MessageBox.h"

#include <wx/msgdlg.h>
#include <wx/strconv.h>

wxString TextFromUtf8(const std::string& text)
{
    wxString converted = wxString::FromUTF8(text.data(), text.size());
    if (converted.empty() && !text.empty())
        converted = wxString(text.data(), wxMBConvUTF8(wxMBConvUTF8::MAP_INVALID_UTF8_TO_OCTAL),
                             text.size());
    return converted;
}

// Without wxDIALOG_NO_PARENT the toolkit would pick the main window as the
// box's owner by itself, and at start-up it would bring that window up
// before the program has decided to show it.
void InstallWxMessageSink()
{
    SetMessageSink([](const std::string& text, const std::string& caption, MessageIcon icon) {
        const long style = wxOK | wxDIALOG_NO_PARENT |
                           (icon == MessageIcon::Stop ? wxICON_STOP : wxICON_NONE);
        wxMessageBox(TextFromUtf8(text), TextFromUtf8(caption), style, nullptr);
    });
}
