#include "FrameWindow.h"

#include "AppBase.h"
#include "StandardIds.h"
#include "ToolkitIds.h"

#include <wx/aui/auibar.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include <cstdlib>

namespace {

// A new frame's window takes three quarters of the screen's work area, as a
// freshly started desktop program usually does, with the window manager's
// frame around it; the window manager places it.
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
    Bind(wxEVT_IDLE, &CFrameBase::OnIdleDockDroppedBars, this);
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
#ifdef __WXGTK__
    // The toolkit would hold the window back until the window manager has
    // told the size of its frame, then show it all at once; GTK lays out
    // the menu bar in a window not yet given its size then and complains
    // ("gtk_distribute_natural_allocation: assertion 'extra_space >= 0'").
    // Shown at once, the window is laid out at its own size, and the
    // toolkit takes the window manager's frame into account when it learns
    // of it.
    m_deferShow = false;
#endif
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
                                   .Floatable(true)
                                   // A floating bar's small frame draws its
                                   // caption bar, with the close box, only
                                   // for a title that is not empty; the bar
                                   // has no name of its own to show there.
                                   .Caption(" "));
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

// The docking manager docks a floating bar only when the pointer ends
// within a few pixels of the frame's edge, or over a bar already docked
// there, and not at all when the bar's small frame is moved by its caption.
// So once a floating bar has been moved and the button is up, a bar let go
// near an edge (within the bar's own thickness, inside the frame or over
// its border) is docked at the nearest such edge. A bar that came off its
// edge during the drag counts as moved, so one dragged straight from one
// edge to another docks there too.
void CFrameBase::OnIdleDockDroppedBars(wxIdleEvent& event)
{
    event.Skip();
    wxAuiPaneInfoArray& panes = m_dockManager.GetAllPanes();
    if (wxGetMouseState().LeftIsDown()) {
        for (size_t i = 0; i < panes.GetCount(); ++i) {
            if (panes[i].IsToolbar() && panes[i].IsFloating() && !m_floatingBarPlaces.count(panes[i].name))
                m_floatingBarPlaces[panes[i].name] = wxDefaultPosition;
        }
        return;
    }
    for (size_t i = 0; i < panes.GetCount(); ++i) {
        wxAuiPaneInfo& pane = panes[i];
        if (!pane.IsToolbar() || !pane.IsFloating() || !pane.frame || !pane.IsShown()) {
            m_floatingBarPlaces.erase(pane.name);
            continue;
        }
        const wxPoint place = pane.frame->GetScreenPosition();
        const auto known = m_floatingBarPlaces.find(pane.name);
        const bool moved = known != m_floatingBarPlaces.end() && known->second != place;
        m_floatingBarPlaces[pane.name] = place;
        if (!moved)
            continue;
        const int edge = EdgeNearPoint(wxGetMousePosition(), pane.window->GetBestSize().GetHeight());
        if (edge != wxAUI_DOCK_NONE) {
            m_floatingBarPlaces.erase(pane.name);
            pane.Dock().Direction(edge).Layer(10).Row(0).Position(0);
            m_dockManager.Update();
            return;
        }
    }
}

int CFrameBase::EdgeNearPoint(const wxPoint& point, int reach) const
{
    const wxRect client(ClientToScreen(wxPoint(0, 0)), GetClientSize());
    if (!client.Inflate(reach, reach).Contains(point))
        return wxAUI_DOCK_NONE;
    const struct {
        int edge;
        int distance;
    } edges[] = {
        { wxAUI_DOCK_TOP, std::abs(point.y - client.GetTop()) },
        { wxAUI_DOCK_BOTTOM, std::abs(point.y - client.GetBottom()) },
        { wxAUI_DOCK_LEFT, std::abs(point.x - client.GetLeft()) },
        { wxAUI_DOCK_RIGHT, std::abs(point.x - client.GetRight()) },
    };
    int nearest = wxAUI_DOCK_NONE, distance = reach + 1;
    for (const auto& edge : edges) {
        if (edge.distance < distance) {
            nearest = edge.edge;
            distance = edge.distance;
        }
    }
    return nearest;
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
