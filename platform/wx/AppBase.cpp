/*
 * Turns the exit command into a close of the main window.
 */
#include "AppBase.h"

#include "StandardIds.h"

#include <wx/window.h>

bool CAppBase::OnCmdMsg(int id, CmdCode code, CommandUI* ui)
{
    static const CommandEntry<CAppBase> kCommandMap[] = {
        { ID_APP_EXIT, &CAppBase::OnAppExit, nullptr },
    };
    return DispatchCommand(*this, kCommandMap, id, code, ui);
}

void CAppBase::OnAppExit()
{
    // Forced, so a close handler cannot veto it.
    if (wxWindow* main = GetMainWindow())
        main->Close(true);
}

CAppBase* GetCommandApp()
{
    // Null when there is no application or it is no CAppBase.
    return dynamic_cast<CAppBase*>(wxApp::GetInstance());
}
