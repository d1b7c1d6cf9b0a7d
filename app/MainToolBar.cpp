#include "MainToolBar.h"

#include "Resource.h"
#include "StringTable.h"
#include "ToolkitIds.h"
#include "ToolkitText.h"

#include <wx/artprov.h>
#include <wx/aui/auibar.h>

namespace {

const wxSize kButtonImageSize(16, 16);

// Our own picture for Mirror: a horizontal double-headed arrow.
const char* const kMirrorArrow[] = {
    "16 16 2 1",
    "  c None",
    "X c #1F4E9A",
    "                ",
    "                ",
    "                ",
    "    X      X    ",
    "   XX      XX   ",
    "  XXX      XXX  ",
    " XXXXXXXXXXXXXX ",
    "XXXXXXXXXXXXXXXX",
    "XXXXXXXXXXXXXXXX",
    " XXXXXXXXXXXXXX ",
    "  XXX      XXX  ",
    "   XX      XX   ",
    "    X      X    ",
    "                ",
    "                ",
    "                ",
};

void AddButton(wxAuiToolBar& toolBar, int id, const wxBitmap& picture)
{
    const int toolkitId = ToToolkitId(id);
    toolBar.AddTool(toolkitId, wxString(), picture, TextFromUtf8(CommandTooltip(id)));
    toolBar.SetToolLongHelp(toolkitId, TextFromUtf8(CommandPrompt(id)));
}

// The desktop theme's standard picture for the subject.
wxBitmap ThemePicture(const wxArtID& art)
{
    return wxArtProvider::GetBitmap(art, wxART_TOOLBAR, kButtonImageSize);
}

} // namespace

bool LoadMainToolBar(wxAuiToolBar& toolBar)
{
    AddButton(toolBar, ID_EDIT_CUT, ThemePicture(wxART_CUT));
    AddButton(toolBar, ID_EDIT_COPY, ThemePicture(wxART_COPY));
    AddButton(toolBar, ID_EDIT_PASTE, ThemePicture(wxART_PASTE));
    toolBar.AddSeparator();
    AddButton(toolBar, ID_APP_ABOUT, ThemePicture(wxART_HELP));
    AddButton(toolBar, ID_MODEL_MIRROR, wxBitmap(kMirrorArrow));
    return toolBar.Realize();
}
