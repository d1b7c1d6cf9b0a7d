#pragma once
// The frame base class: a top-level window with a menu bar, key table,
// dockable control bars, a status bar and one window that fills what the
// bars leave. It is the middle of the command chain: every menu, key and
// toolbar command, and every "is this available" question from a menu item
// or button, comes to OnCmdMsg, which tries the frame's own map and then the
// application. A derived frame puts its view in front of that by overriding
// OnCmdMsg.

#include "CommandRouting.h"

#include <wx/accel.h>
#include <wx/aui/framemanager.h>
#include <wx/frame.h>

#include <map>

class wxAuiToolBar;
class wxMenuBar;

class CFrameBase : public wxFrame, public CCmdTarget {
public:
    CFrameBase();
    ~CFrameBase() override;

    // Creates the window with its title, menu bar and key table, then runs
    // OnCreate. The child with the window ID AFX_IDW_PANE_FIRST then fills
    // the space that the bars leave. When OnCreate fails, the window is
    // destroyed and false returned; the toolkit then releases the frame
    // object, so the caller must not touch it any more.
    bool LoadFrame(const wxString& title, wxMenuBar* menuBar, const wxAcceleratorTable& keys);

    bool OnCmdMsg(int id, CmdCode code, CommandUI* ui) override;

    // The control bar whose window ID is id (one of the design's IDs), or null.
    wxWindow* FindControlBar(int id) const;
    bool IsControlBarVisible(const wxWindow* bar) const;
    void ShowControlBar(wxWindow* bar, bool show);

    // Whether the bar is docked at the given edge (wxAUI_DOCK_TOP etc.) or
    // floats (wxAUI_DOCK_NONE).
    int GetControlBarDock(const wxWindow* bar) const;

protected:
    // Creates the frame's children; 0 to go on, -1 to stop the creation.
    virtual int OnCreate() { return 0; }

    // Lets the toolbar dock at any edge of the frame or float, with a
    // gripper to drag it by, and docks it at the top. Its commands, states
    // and prompts come to this frame wherever it is docked or floats.
    void DockControlBar(wxAuiToolBar* bar);

private:
    void OnViewToolBar();
    void OnViewStatusBar();
    void OnUpdateControlBarMenu(CommandUI& ui);

    void OnMenuCommand(wxCommandEvent& event);
    void OnCommandUpdate(wxUpdateUIEvent& event);
    void OnToolBarCommand(wxCommandEvent& event);
    void OnToolBarMotion(wxMouseEvent& event);
    void OnToolBarLeave(wxMouseEvent& event);

    bool UpdateCommandState(wxUpdateUIEvent& event);

    void OnIdleDockDroppedBars(wxIdleEvent& event);
    // The edge of the frame's client area (wxAUI_DOCK_TOP etc.) nearest to
    // the screen point when it lies within reach of one, else wxAUI_DOCK_NONE.
    int EdgeNearPoint(const wxPoint& point, int reach) const;

    mutable wxAuiManager m_dockManager;  // its look-ups are not const
    int m_promptToolId = -1;   // toolkit ID of the button whose prompt shows
    // Where each floating bar's small frame was when last looked at with
    // the mouse button up, by pane name.
    std::map<wxString, wxPoint> m_floatingBarPlaces;
};
