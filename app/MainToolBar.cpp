/*
 * Fills the toolbar from embedded PNGs. Each command ID selects a row of three sizes, which are
 * decoded and joined into one bundle, so the toolkit can choose the size that suits the screen's
 * scale. Tooltip and prompt come from the string table under the same ID. Loading stops at the
 * first button without a usable picture.
 */
#include "MainToolBar.h"

#include "EmbeddedPicture.h"
#include "Resource.h"
#include "StringTable.h"
#include "ToolBarPictureData.h"
#include "ToolkitIds.h"
#include "ToolkitText.h"

#include <wx/aui/auibar.h>
#include <wx/vector.h>

namespace {

// One button's picture at the three sizes the program carries.
struct PictureBytes {
    const unsigned char* bytes;
    std::size_t count;
};

// Pastes the name into the data's identifiers: cut gives kToolBar_cut_16x15 and
// kToolBar_cut_16x15Size, then the two larger sizes. Each array therefore has exactly three
// entries, which the loop in LoadToolBarPicture relies on.
#define ZQM_TOOLBAR_PICTURE(name)                                        \
    {                                                                    \
        { kToolBar_##name##_16x15, kToolBar_##name##_16x15Size },        \
        { kToolBar_##name##_32x30, kToolBar_##name##_32x30Size },        \
        { kToolBar_##name##_48x45, kToolBar_##name##_48x45Size },        \
    }

const PictureBytes kCut[] = ZQM_TOOLBAR_PICTURE(cut);
const PictureBytes kCopy[] = ZQM_TOOLBAR_PICTURE(copy);
const PictureBytes kPaste[] = ZQM_TOOLBAR_PICTURE(paste);
const PictureBytes kAbout[] = ZQM_TOOLBAR_PICTURE(about);
const PictureBytes kMirror[] = ZQM_TOOLBAR_PICTURE(mirror);

#undef ZQM_TOOLBAR_PICTURE

// The label stays empty, so a button shows just its picture. ID_MODEL_MIRROR has no string table
// entry, so its tooltip and prompt are empty too.
void AddButton(wxAuiToolBar& toolBar, int id, const wxBitmapBundle& picture)
{
    const int toolkitId = ToToolkitId(id);
    toolBar.AddTool(toolkitId, wxString(), picture, TextFromUtf8(zqm::CommandTooltip(id)));
    toolBar.SetToolLongHelp(toolkitId, TextFromUtf8(zqm::CommandPrompt(id)));
}

} // namespace

wxBitmapBundle LoadToolBarPicture(int id)
{
    const PictureBytes* sizes = nullptr;
    switch (id) {
    case ID_EDIT_CUT: sizes = kCut; break;
    case ID_EDIT_COPY: sizes = kCopy; break;
    case ID_EDIT_PASTE: sizes = kPaste; break;
    case ID_APP_ABOUT: sizes = kAbout; break;
    case ID_MODEL_MIRROR: sizes = kMirror; break;
    default: return wxBitmapBundle();
    }
    wxVector<wxBitmap> bitmaps;
    for (int i = 0; i < 3; ++i) {
        const wxBitmap bitmap = BitmapFromPng(sizes[i].bytes, sizes[i].count);
        // A size that does not decode is left out. The bundle is empty, and LoadMainToolBar fails,
        // only when all three are unreadable.
        if (bitmap.IsOk())
            bitmaps.push_back(bitmap);
    }
    return wxBitmapBundle::FromBitmaps(bitmaps);
}

bool LoadMainToolBar(wxAuiToolBar& toolBar)
{
    // On failure the buttons added so far stay in the bar; the caller gives up the whole window
    // then.
    for (const int id : { ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE }) {
        const wxBitmapBundle picture = LoadToolBarPicture(id);
        if (!picture.IsOk())
            return false;
        AddButton(toolBar, id, picture);
    }
    toolBar.AddSeparator();
    for (const int id : { ID_APP_ABOUT, ID_MODEL_MIRROR }) {
        const wxBitmapBundle picture = LoadToolBarPicture(id);
        if (!picture.IsOk())
            return false;
        AddButton(toolBar, id, picture);
    }
    // Lays out the added tools; it has to follow the last AddTool.
    return toolBar.Realize();
}
