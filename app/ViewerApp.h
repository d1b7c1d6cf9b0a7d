#pragma once
// The one application object: starts the program with its main frame and
// handles the About command.

#include "AppBase.h"

class CViewerApp : public CAppBase {
public:
    CViewerApp();

    // The toolkit's start: the program reads no command line.
    bool OnInit() override;

    // Makes the main frame and shows it at once; false when the frame
    // cannot be made, which ends the program.
    bool InitInstance();

    bool OnCmdMsg(int id, CmdCode code, CommandUI* ui) override;

    void OnAbout();
};
