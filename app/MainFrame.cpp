/*
 * Builds the main window's children in a fixed order, passes commands down the chain and keeps the
 * keyboard focus on the view. LoadFrame hands title, menu and keys to the base class, and OnCreate
 * makes view, toolbar and status bar, giving -1 at the first one that fails. The child pointers
 * stay null until their window is made, so the command and focus handlers test the view before
 * using it.
 */
#include "MainFrame.h"

#include "AppIcon.h"
#include "MainMenu.h"
#include "MainToolBar.h"
#include "ModelView.h"
#include "Resource.h"
#include "StatusBar.h"
#include "StringTable.h"
#include "ToolkitIds.h"
#include "ToolkitText.h"

#include <wx/aui/auibar.h>

CMainFrame::CMainFrame()
{
    Bind(wxEVT_SET_FOCUS, &CMainFrame::OnSetFocus, this);
    Bind(wxEVT_ACTIVATE, &CMainFrame::OnActivate, this);
}

bool CMainFrame::LoadFrame()
{
    return CFrameBase::LoadFrame(TextFromUtf8(zqm::LoadString(IDR_MAINFRAME)), CreateMainMenu(),
                                 CreateMainAccelerators());
}

// The view is made first, so that a view that cannot be set up leaves no
// bars behind; it shows its own message then.
int CMainFrame::OnCreate()
{
    if (CFrameBase::OnCreate() == -1)
        return -1;
    SetIcons(LoadAppIcons());

    m_wndView = CModelView::CreateView(this, ToToolkitId(AFX_IDW_PANE_FIRST));
    if (!m_wndView)
        return -1;

    m_wndToolBar = new wxAuiToolBar;
    if (!m_wndToolBar->Create(this, ToToolkitId(AFX_IDW_TOOLBAR), wxDefaultPosition,
                              wxDefaultSize, wxAUI_TB_DEFAULT_STYLE)) {
        // Without a created window the bar is no child of the frame, so nothing else would release
        // it. Once Create has succeeded the frame owns it, and the later failure paths only
        // return.
        delete m_wndToolBar;
        m_wndToolBar = nullptr;
        return -1;
    }
    if (!LoadMainToolBar(*m_wndToolBar))
        return -1;

    m_wndStatusBar = new CStatusBar;
    if (!m_wndStatusBar->Create(this, AFX_IDW_STATUS_BAR)) {
        delete m_wndStatusBar;
        m_wndStatusBar = nullptr;
        return -1;
    }
    SetStatusBar(m_wndStatusBar);
    // The first pane carries the idle text "Ready"; the other three carry the key indicators CAP,
    // NUM and SCRL.
    if (!m_wndStatusBar->SetIndicators({
            { ID_SEPARATOR, TextFromUtf8(zqm::LoadString(AFX_IDS_IDLEMESSAGE)) },
            { ID_INDICATOR_CAPS, TextFromUtf8(zqm::LoadString(ID_INDICATOR_CAPS)) },
            { ID_INDICATOR_NUM, TextFromUtf8(zqm::LoadString(ID_INDICATOR_NUM)) },
            { ID_INDICATOR_SCRL, TextFromUtf8(zqm::LoadString(ID_INDICATOR_SCRL)) },
        }))
        return -1;

    DockControlBar(m_wndToolBar);
    return 0;
}

bool CMainFrame::OnCmdMsg(int id, CmdCode code, CommandUI* ui)
{
    // A command the view takes ends here. ID_APP_ABOUT, for one, is not in the view's map and goes
    // on to the base class.
    if (m_wndView && m_wndView->OnCmdMsg(id, code, ui))
        return true;
    return CFrameBase::OnCmdMsg(id, code, ui);
}

// Whenever the frame itself would take the keyboard focus, the view takes it.
void CMainFrame::OnSetFocus(wxFocusEvent&)
{
    if (m_wndView)
        m_wndView->SetFocus();
}

void CMainFrame::OnActivate(wxActivateEvent& event)
{
    // Lets the toolkit's own activation handling run as well.
    event.Skip();
    // The event also comes when the window loses activation; the focus must not be pulled back
    // then.
    if (event.GetActive() && m_wndView)
        m_wndView->SetFocus();
}
