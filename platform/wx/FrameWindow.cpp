#include "FrameWindow.h"

#include "AppBase.h"
#include "StandardIds.h"
#include "ToolkitIds.h"

#include <wx/aui/auibar.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

namespace {

// A new frame takes three quarters of the screen's work area, as a freshly
// started desktop program usually does; the window manager places it.
wxSize DefaultFrameSize()
{
    const wxRect area = wxDisplay(0u).GetClientArea();
    return wxSize(area.width * 3 / 4, area.height * 3 / 4);
}

} // namespace

CFrameBase::CFrameBase()
{
    Bind(wxEVT_MENU, &CFrameBase::OnMenuCommand, this);
    Bind(wxEVT_UPDATE_UI, &CFrameBase::OnCommandUpdate, this);
}

CFrameBase::~CFrameBase()
{
    m_dockManager.UnInit();
}

bool CFrameBase::LoadFrame(const wxString& title, wxMenuBar* menuBar,
                           const wxAcceleratorTable& keys)
{
    if (!Create(nullptr, wxID_ANY, title, wxDefaultPosition, DefaultFrameSize(),
                wxDEFAULT_FRAME_STYLE)) {
        delete menuBar;
        Destroy();
        return false;
    }
    m_dockManager.SetManagedWindow(this);
    SetMenuBar(menuBar);
    SetAcceleratorTable(keys);
    if (OnCreate() == -1) {
        Destroy();
        return false;
    }
    if (wxWindow* pane = FindWindow(ToToolkitId(AFX_IDW_PANE_FIRST)))
        m_dockManager.AddPane(pane, wxAuiPaneInfo().Name("pane").CenterPane().PaneBorder(false));
    m_dockManager.Update();
    return true;
}

bool CFrameBase::OnCmdMsg(int id, CmdCode code, CommandUI* ui)
{
    static const CommandEntry<CFrameBase> kCommandMap[] = {
        { ID_VIEW_TOOLBAR, &CFrameBase::OnViewToolBar, &CFrameBase::OnUpdateControlBarMenu },
        { ID_VIEW_STATUS_BAR, &CFrameBase::OnViewStatusBar, &CFrameBase::OnUpdateControlBarMenu },
    };
    if (DispatchCommand(*this, kCommandMap, id, code, ui))
        return true;
    CAppBase* app = GetCommandApp();
    return app && app->OnCmdMsg(id, code, ui);
}

wxWindow* CFrameBase::FindControlBar(int id) const
{
    const int toolkitId = ToToolkitId(id);
    if (wxStatusBar* statusBar = GetStatusBar(); statusBar && statusBar->GetId() == toolkitId)
        return statusBar;
    // A floating bar lives in a window of its own, so the docking manager's
    // list is searched rather than the frame's children.
    const wxAuiPaneInfoArray& panes = m_dockManager.GetAllPanes();
    for (size_t i = 0; i < panes.GetCount(); ++i) {
        if (panes[i].window && panes[i].IsToolbar() && panes[i].window->GetId() == toolkitId)
            return panes[i].window;
    }
    return nullptr;
}

bool CFrameBase::IsControlBarVisible(const wxWindow* bar) const
{
    if (!bar)
        return false;
    wxAuiPaneInfo& pane = m_dockManager.GetPane(const_cast<wxWindow*>(bar));
    return pane.IsOk() ? pane.IsShown() : bar->IsShown();
}

void CFrameBase::ShowControlBar(wxWindow* bar, bool show)
{
    if (!bar)
        return;
    wxAuiPaneInfo& pane = m_dockManager.GetPane(bar);
    if (pane.IsOk()) {
        pane.Show(show);
        m_dockManager.Update();
        return;
    }
    bar->Show(show);
    // The frame's client area, and with it the docked bars and the view,
    // grow into the space a hidden status bar leaves.
    SendSizeEvent();
}

int CFrameBase::GetControlBarDock(const wxWindow* bar) const
{
    wxAuiPaneInfo& pane = m_dockManager.GetPane(const_cast<wxWindow*>(bar));
    if (!pane.IsOk() || pane.IsFloating())
        return wxAUI_DOCK_NONE;
    return pane.dock_direction;
}

void CFrameBase::DockControlBar(wxAuiToolBar* bar)
{
    m_dockManager.AddPane(bar, wxAuiPaneInfo()
                                   .Name(wxString::Format("bar%d", FromToolkitId(bar->GetId())))
                                   .ToolbarPane()
                                   .Top()
                                   .Gripper(true)
                                   .TopDockable(true)
                                   .BottomDockable(true)
                                   .LeftDockable(true)
                                   .RightDockable(true)
                                   .Floatable(true));
    // Events from a floating bar stop at its own small frame, so the bar's
    // commands and states are taken from the bar itself.
    bar->Bind(wxEVT_MENU, &CFrameBase::OnToolBarCommand, this);
    bar->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
        if (!UpdateCommandState(event))
            event.Skip();
    });
    bar->Bind(wxEVT_MOTION, &CFrameBase::OnToolBarMotion, this);
    bar->Bind(wxEVT_ENTER_WINDOW, &CFrameBase::OnToolBarMotion, this);
    bar->Bind(wxEVT_LEAVE_WINDOW, &CFrameBase::OnToolBarLeave, this);
}

void CFrameBase::OnViewToolBar()
{
    wxWindow* bar = FindControlBar(ID_VIEW_TOOLBAR);
    ShowControlBar(bar, !IsControlBarVisible(bar));
}

void CFrameBase::OnViewStatusBar()
{
    wxWindow* bar = FindControlBar(ID_VIEW_STATUS_BAR);
    ShowControlBar(bar, !IsControlBarVisible(bar));
}

// The bar commands are always available; they carry a check mark while
// their bar shows.
void CFrameBase::OnUpdateControlBarMenu(CommandUI& ui)
{
    wxWindow* bar = FindControlBar(ui.id());
    ui.Enable(bar != nullptr);
    ui.SetCheck(IsControlBarVisible(bar));
}

void CFrameBase::OnMenuCommand(wxCommandEvent& event)
{
    const int id = FromToolkitId(event.GetId());
    if (id < 0 || !zqm::RunCommand(*this, id))
        event.Skip();
}

void CFrameBase::OnToolBarCommand(wxCommandEvent& event)
{
    const int id = FromToolkitId(event.GetId());
    if (id >= 0)
        zqm::RunCommand(*this, id);
    else
        event.Skip();
}

void CFrameBase::OnCommandUpdate(wxUpdateUIEvent& event)
{
    if (!UpdateCommandState(event))
        event.Skip();
}

// Every window also asks about its own ID when it updates itself; those
// questions are not commands and are left to the toolkit.
bool CFrameBase::UpdateCommandState(wxUpdateUIEvent& event)
{
    const int id = FromToolkitId(event.GetId());
    const wxWindow* source = dynamic_cast<const wxWindow*>(event.GetEventObject());
    if (id < 0 || (source && source->GetId() == event.GetId()))
        return false;
    const CommandUI ui = zqm::QueryCommandState(*this, id);
    event.Enable(ui.enabled());
    if (ui.checkSet())
        event.Check(ui.checked());
    return true;
}

// While the pointer rests on a button, the message pane shows the button's
// prompt (empty for a button that has none); off the buttons it shows what
// it showed before. A bar that appears under the pointer gets an enter
// event and no movement, so both are looked at.
void CFrameBase::OnToolBarMotion(wxMouseEvent& event)
{
    event.Skip();
    wxAuiToolBar* bar = dynamic_cast<wxAuiToolBar*>(event.GetEventObject());
    if (!bar)
        return;
    const wxAuiToolBarItem* tool = bar->FindToolByPosition(event.GetX(), event.GetY());
    const int toolId = tool && tool->GetKind() != wxITEM_SEPARATOR ? tool->GetId() : -1;
    if (toolId == m_promptToolId)
        return;
    m_promptToolId = toolId;
    if (toolId >= 0)
        DoGiveHelp(tool->GetLongHelp(), true);
    else
        DoGiveHelp(wxString(), false);
}

void CFrameBase::OnToolBarLeave(wxMouseEvent& event)
{
    event.Skip();
    if (m_promptToolId < 0)
        return;
    m_promptToolId = -1;
    DoGiveHelp(wxString(), false);
}
