#include "AboutBox.h"

#include "AppIcon.h"
#include "ToolkitText.h"

#include <wx/button.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace {

// A text placed by its box in dialog units; the label is taken literally.
void AddText(wxDialog* box, int x, int y, int width, int height, const char* text)
{
    wxStaticText* label = new wxStaticText(box, wxID_ANY, wxString(),
                                           box->ConvertDialogToPixels(wxPoint(x, y)),
                                           box->ConvertDialogToPixels(wxSize(width, height)),
                                           wxST_NO_AUTORESIZE);
    label->SetLabelText(TextFromUtf8(text));
}

} // namespace

CAboutBox::CAboutBox(wxWindow* owner)
    : wxDialog(owner, wxID_ANY, TextFromUtf8("About ZQM Viewer, Desktop Edition"))
{
    SetClientSize(ConvertDialogToPixels(wxSize(235, 109)));

    new wxStaticBitmap(this, wxID_ANY, LoadAppIconBitmap(32), ConvertDialogToPixels(wxPoint(11, 17)),
                       ConvertDialogToPixels(wxSize(21, 20)));
    AddText(this, 40, 10, 119, 8, "ZQM Viewer  1.0");
    AddText(this, 40, 25, 119, 8, "Copyright © 2004–2025");
    wxButton* ok = new wxButton(this, wxID_OK, "OK", ConvertDialogToPixels(wxPoint(178, 7)),
                                ConvertDialogToPixels(wxSize(50, 16)));
    ok->SetDefault();
    AddText(this, 12, 47, 58, 21, "By the ZQM\nViewer team");
    AddText(this, 12, 84, 138, 28, "Questions and reports go to the\nproject's issue tracker.");
    AddText(this, 12, 66, 134, 26, "Home page: the project's own\nsite and source repository.");

    CentreOnParent();
    ok->SetFocus();
}
