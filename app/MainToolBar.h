#pragma once
// The main frame's toolbar: Cut, Copy, Paste, a separator, About, Mirror.

class wxAuiToolBar;

// Adds the buttons with their pictures, tooltips and prompts.
bool LoadMainToolBar(wxAuiToolBar& toolBar);
