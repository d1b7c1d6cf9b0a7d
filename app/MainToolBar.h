#pragma once
// The main frame's toolbar: Cut, Copy, Paste, a separator, About, Mirror.

#include <wx/bmpbndl.h>

class wxAuiToolBar;

// Adds the buttons with their pictures, tooltips and prompts. False when a
// picture cannot be read or the bar cannot be laid out.
bool LoadMainToolBar(wxAuiToolBar& toolBar);

// The program's own picture for a button's command: scissors, two pages, a
// clipboard with a page, a yellow question mark, a horizontal double-headed
// arrow. 16 by 15 pixels, with versions at twice and three times that for
// scaled screens. An empty bundle for any other command.
wxBitmapBundle LoadToolBarPicture(int id);
