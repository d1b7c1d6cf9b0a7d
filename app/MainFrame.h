#pragma once
// The main window: the model view, the toolbar and the status bar. Every
// command goes to the view first, then to the frame and the application.

#include "FrameWindow.h"

class CModelView;
class CStatusBar;
class wxAuiToolBar;

class CMainFrame : public CFrameBase {
public:
    CMainFrame();

    // Creates the window with menu, keys, title and icon, and its children
    // (the view first). False when any of them cannot be made; the view
    // has told the user then if it was the one that failed, and the frame
    // object is released by the toolkit.
    bool LoadFrame();

    bool OnCmdMsg(int id, CmdCode code, CommandUI* ui) override;

    CModelView* GetView() const { return m_wndView; }
    CStatusBar* GetStatusBarWindow() const { return m_wndStatusBar; }
    wxAuiToolBar* GetToolBarWindow() const { return m_wndToolBar; }

protected:
    int OnCreate() override;

private:
    void OnSetFocus(wxFocusEvent& event);
    void OnActivate(wxActivateEvent& event);

    // Children of the frame window, released by the toolkit with it in the
    // order they were made: view, toolbar, status bar.
    CStatusBar* m_wndStatusBar = nullptr;
    wxAuiToolBar* m_wndToolBar = nullptr;
    CModelView* m_wndView = nullptr;
};
