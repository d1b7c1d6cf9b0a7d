#pragma once
// The About box: the program's icon, name and version, and the credits.

#include <wx/dialog.h>

class CAboutBox : public wxDialog {
public:
    // Laid out in dialog units, so it keeps its proportions with any font;
    // centred over owner when shown. OK, Escape and the close box end it.
    explicit CAboutBox(wxWindow* owner);
};
