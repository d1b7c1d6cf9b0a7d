/*
 * Starts the program and answers the About command. OnInit leads to InitInstance, which prepares
 * messages, then makes and shows the main frame. Commands missing from the map here go on to the
 * base class.
 */
#include "ViewerApp.h"

#include "AboutBox.h"
#include "MainFrame.h"
#include "Resource.h"
#include "StringTable.h"
#include "ToolkitText.h"
#include "WxMessageSink.h"

namespace {

// The place where settings would be kept is named; nothing is stored there.
const char* const kVendorName = "Local AppWizard-Generated Applications";

} // namespace

CViewerApp::CViewerApp()
{
    SetAppName(TextFromUtf8(zqm::LoadString(AFX_IDS_APP_TITLE)));
}

bool CViewerApp::OnInit()
{
    return InitInstance();
}

bool CViewerApp::InitInstance()
{
    SetVendorName(kVendorName);
    // Comes before the frame, because a view that cannot be set up shows a message while the frame
    // loads.
    InstallWxMessageSink();

    CMainFrame* frame = new CMainFrame;
    SetTopWindow(frame);
    if (!frame->LoadFrame())
        return false;
    frame->Show();
    frame->Update();
    return true;
}

bool CViewerApp::OnCmdMsg(int id, CmdCode code, CommandUI* ui)
{
    static const CommandEntry<CViewerApp> kCommandMap[] = {
        { ID_APP_ABOUT, &CViewerApp::OnAbout, nullptr },
    };
    return DispatchCommand(*this, kCommandMap, id, code, ui) || CAppBase::OnCmdMsg(id, code, ui);
}

void CViewerApp::OnAbout()
{
    // The box can live on the stack because ShowModal returns only after it is closed.
    CAboutBox box(GetMainWindow());
    box.ShowModal();
}
