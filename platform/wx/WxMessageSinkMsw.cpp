#include "WxMessageSink.h"

#include "MessageBox.h"
#include "ToolkitText.h"

#include <wx/msgdlg.h>

// The toolkit's message box, which on Windows is the system's own and sizes
// itself to its caption. Without wxDIALOG_NO_PARENT the toolkit would pick
// the main window as the box's owner by itself, and at start-up it would
// bring that window up before the program has decided to show it.
void InstallWxMessageSink()
{
    SetMessageSink([](const std::string& text, const std::string& caption, MessageIcon icon) {
        const long style = wxOK | wxDIALOG_NO_PARENT |
                           (icon == MessageIcon::Stop ? wxICON_STOP : wxICON_NONE);
        wxMessageBox(TextFromUtf8(text), TextFromUtf8(caption), style, nullptr);
    });
}
