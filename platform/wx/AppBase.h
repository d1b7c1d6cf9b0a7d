#pragma once
// The application base class: the last target of the command chain, with
// the platform's own application commands.

#include "CommandRouting.h"

#include <wx/app.h>

class CAppBase : public wxApp, public CCmdTarget {
public:
    bool OnCmdMsg(int id, CmdCode code, CommandUI* ui) override;

    // The program's one main window, or null before it exists and once it
    // has been destroyed.
    wxWindow* GetMainWindow() const { return GetTopWindow(); }

protected:
    // Exit: closes the main window, which ends the program; nothing is asked.
    void OnAppExit();
};

// The running application as a command target, or null when the running
// application is none of ours.
CAppBase* GetCommandApp();
