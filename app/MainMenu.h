#pragma once
// The main frame's menu bar and key table.

#include <wx/accel.h>

class wxMenuBar;

// The four popups File, Edit, View and Help with their Russian texts. No
// item is disabled or checked here: command routing decides that.
wxMenuBar* CreateMainMenu();

// Ten keys, all of them for commands that nothing handles.
wxAcceleratorTable CreateMainAccelerators();
