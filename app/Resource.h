#pragma once
// Resource and command IDs of the program. The platform's own commands that
// its frame and application base classes handle (ID_APP_EXIT,
// ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR), the frame's child window IDs and the
// status bar's indicator IDs come from StandardIds.h.

#include "StandardIds.h"

// The main frame's menu, keys, toolbar, icon and title.
constexpr int IDR_MAINFRAME = 128;
// The About box.
constexpr int IDD_ABOUTBOX = 100;

constexpr int ID_FILE_OPEN = 57601;
constexpr int ID_FILE_OPEN_GEOM = 32775;
constexpr int ID_FILE_SAVE = 57603;
constexpr int ID_EDIT_UNDO = 57643;
constexpr int ID_EDIT_CUT = 57635;
constexpr int ID_EDIT_COPY = 57634;
constexpr int ID_EDIT_PASTE = 57637;
constexpr int ID_NEXT_PANE = 57680;
constexpr int ID_PREV_PANE = 57681;
constexpr int ID_APP_ABOUT = 57664;
constexpr int ID_MODEL_MIRROR = 32774;

// String table entries that are not command prompts.
constexpr int AFX_IDS_APP_TITLE = 57344;
constexpr int AFX_IDS_IDLEMESSAGE = 57345;
