#include "AboutBox.h"

#include "AppIcon.h"
#include "ProjectInfo.h"
#include "ToolkitText.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/hyperlink.h>
#include <wx/stattext.h>
#include <wx/statbmp.h>
#include <wx/stdpaths.h>

#include <algorithm>
#include <vector>

namespace {

// A line of text placed by its box in dialog units, at least as large as the
// design gives it and as large as its text needs; the label is taken
// literally.
wxStaticText* AddText(wxDialog* box, int x, int y, int width, int height, const wxString& text)
{
    wxStaticText* label = new wxStaticText(box, wxID_ANY, wxString(),
                                           box->ConvertDialogToPixels(wxPoint(x, y)));
    label->SetLabelText(text);
    wxSize size = label->GetBestSize();
    size.IncTo(box->ConvertDialogToPixels(wxSize(width, height)));
    label->SetSize(size);
    return label;
}

} // namespace

AboutHomePage FindAboutHomePage(const wxString& homePage, const wxString& programPath,
                                const wxString& checkoutReadme)
{
    if (!homePage.empty())
        return { "Home page:", homePage };
    const auto documentation = [](const wxString& path) {
        wxFileName name(path);
        name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
        return AboutHomePage{ "Documentation:", wxFileSystem::FileNameToURL(name) };
    };
    const wxString below = TextFromUtf8(kDocFolderBelowPrefix);
    // An installed program may live under another prefix than the one the
    // build was configured with, so the program's own place decides.
    const wxFileName program(programPath);
    if (program.IsAbsolute() && program.GetDirCount() > 0 && program.GetDirs().Last() == "bin") {
        wxFileName prefix = wxFileName::DirName(program.GetPath());
        prefix.RemoveLastDir();
        const wxString docs = prefix.GetPath() + "/" + below;
        if (wxFileName::DirExists(docs))
            return documentation(docs);
    }
    // A program run from its build folder: the checkout it was built from.
    if (!checkoutReadme.empty() && wxFileName::FileExists(checkoutReadme))
        return documentation(checkoutReadme);
    return documentation(TextFromUtf8(kInstallPrefix) + "/" + below);
}

CAboutBox::CAboutBox(wxWindow* owner)
    : wxDialog(owner, wxID_ANY, TextFromUtf8("About ZQM Viewer, Desktop Edition"))
{
    new wxStaticBitmap(this, wxID_ANY, LoadAppIconBitmap(32), ConvertDialogToPixels(wxPoint(11, 17)),
                       ConvertDialogToPixels(wxSize(21, 20)));
    std::vector<wxWindow*> lines;
    lines.push_back(AddText(this, 40, 10, 119, 8, "ZQM Viewer  1.0"));
    lines.push_back(AddText(this, 40, 25, 119, 8,
                            TextFromUtf8("Copyright © ") + TextFromUtf8(kProjectYears)));
    wxButton* ok = new wxButton(this, wxID_OK, "OK", ConvertDialogToPixels(wxPoint(178, 7)),
                                ConvertDialogToPixels(wxSize(50, 16)));
    ok->SetDefault();
    lines.push_back(AddText(this, 12, 47, 58, 8, "Authors: " + TextFromUtf8(kProjectAuthors)));
    // A contact line only when the build names a contact.
    if (*kProjectContact)
        lines.push_back(AddText(this, 12, 84, 138, 8, "Contact: " + TextFromUtf8(kProjectContact)));

    const AboutHomePage homePage = FindAboutHomePage(TextFromUtf8(kProjectHomePage),
                                                     wxStandardPaths::Get().GetExecutablePath(),
                                                     TextFromUtf8(kCheckoutReadme));
    const wxStaticText* label = AddText(this, 12, 66, 0, 8, homePage.label);
    // A folder is shown as its path. Clicking the link, with nothing else
    // bound to it, opens it with the desktop's default handler.
    wxString linkText = homePage.url;
    if (linkText.StartsWith("file://"))
        linkText = wxFileSystem::URLToFileName(homePage.url).GetFullPath();
    wxHyperlinkCtrl* link = new wxHyperlinkCtrl(this, wxID_ANY, linkText, homePage.url);
    const wxRect labelRect = label->GetRect();
    link->Move(labelRect.GetRight() + 1 + ConvertDialogToPixels(wxSize(3, 0)).x,
               labelRect.GetTop() + (labelRect.GetHeight() - link->GetSize().y) / 2);
    lines.push_back(link);

    // The design's size, wider when a configured credit needs it.
    wxSize size = ConvertDialogToPixels(wxSize(235, 109));
    for (const wxWindow* line : lines)
        size.x = std::max(size.x, line->GetRect().GetRight() + 1 + ConvertDialogToPixels(wxSize(7, 0)).x);
    SetClientSize(size);
    CentreOnParent();
    ok->SetFocus();
}
