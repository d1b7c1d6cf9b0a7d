#pragma once
// The platform's standard command and window IDs that the frame and the
// application base classes handle themselves. They are plain numbers, not
// the toolkit's stock IDs, which would bring stock texts and keys along.

// Commands the application base class handles.
constexpr int ID_APP_EXIT = 57665;

// Commands the frame base class handles: each shows or hides the control bar
// whose window ID is the same number.
constexpr int ID_VIEW_TOOLBAR = 59392;
constexpr int ID_VIEW_STATUS_BAR = 59393;

// Window IDs of the frame's children. The bars carry the IDs of the View
// menu's commands, which is how those commands find their bars.
constexpr int AFX_IDW_TOOLBAR = 59392;
constexpr int AFX_IDW_STATUS_BAR = 59393;
constexpr int AFX_IDW_PANE_FIRST = 59648;

// Status bar panes: the message pane and the lock-key indicators.
constexpr int ID_SEPARATOR = 0;
constexpr int ID_INDICATOR_CAPS = 59137;
constexpr int ID_INDICATOR_NUM = 59138;
constexpr int ID_INDICATOR_SCRL = 59139;
