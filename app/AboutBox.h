#pragma once
// The About box: the program's icon, name and version, and the credits:
// the years of the work, the authors, their home page or documentation, and
// their contact address when the build names one.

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
// documentation that is there, as a file URL: the documentation folder of
// the installation that the program at programPath belongs to,
// <prefix>/share/doc/zqmviewer, where the prefix is the folder above the
// program's bin folder; else, for a program run from its build folder, the
// README of the checkout it was built from (checkoutReadme, when that file
// exists); else the documentation folder under the configured install
// prefix.
AboutHomePage FindAboutHomePage(const wxString& homePage, const wxString& programPath,
                                const wxString& checkoutReadme);
