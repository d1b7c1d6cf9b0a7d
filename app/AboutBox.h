#pragma once
// The About box: the program's icon, name and version, and the credits:
// the years of the work, the authors, their home page and their contact
// address, as the build records them.

#include <wx/dialog.h>
#include <wx/string.h>

class CAboutBox : public wxDialog {
public:
    // Laid out in dialog units, so it keeps its proportions with any font,
    // and wider only when a credit line needs it; centred over owner when
    // shown. OK, Escape and the close box end it.
    explicit CAboutBox(wxWindow* owner);
};

// The About box's home page line: its text before the link, and the link,
// which opens with the desktop's default handler.
struct AboutHomePage {
    wxString label;
    wxString url;
};

// The home page when the build names one (homePage not empty). Otherwise
// the documentation folder of the installation that the program at
// programPath belongs to, as a file URL: <prefix>/share/doc/zqmviewer, where
// the prefix is the folder above the program's bin folder, or the
// configured install prefix for a program that is not in a bin folder (one
// run from its build folder).
AboutHomePage FindAboutHomePage(const wxString& homePage, const wxString& programPath);
