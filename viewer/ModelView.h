#pragma once
// The GL window that shows the model: it owns the one GL context of the
// program, keeps it current from the moment its window is realized, and
// renders a frame on every paint and every mouse movement over it. Left drag
// turns the model, right drag moves it nearer or farther.

#include "Model.h"
#include "RenderPass.h"

#include <wx/glcanvas.h>

#include <functional>
#include <memory>
#include <string>

enum class CmdCode;
class CommandUI;

class CModelView : public wxGLCanvas {
public:
    // Creates the view as a child of parent, with a double-buffered RGBA
    // format and the deepest depth buffer the display has (32, 24 or 16
    // bits), and its GL context; the view reads the texture prefix from the
    // settings file. When no format or context can be had, shows "Error
    // setting up render system!" and returns null. The parent owns the view.
    static CModelView* CreateView(wxWindow* parent, wxWindowID id);
    ~CModelView() override;

    // Called when the context cannot be made current once the window is
    // realized, after the error message has been shown. The default closes
    // the top-level window and ends the program with exit code 1.
    void SetSetupFailureHandler(std::function<void()> handler);

    // True once the context is current and the GL state is set; no frame is
    // rendered before.
    bool IsRenderReady() const { return m_bRenderReady; }

    // One complete frame: the render pass over the held model and the mouse
    // state, then the swap.
    void RenderScene();

    // The command side, defined with the application shell: the frame
    // offers every command (and every command-state query) to OnCmdMsg
    // first, which returns true when the view handled it.
    bool OnCmdMsg(int id, CmdCode code, CommandUI* ui);
    void OnOpenModel();
    void OnSaveObj();
    void OnMirrorModel();

private:
    friend struct ModelViewTestAccess;

    CModelView(wxWindow* parent, wxWindowID id, const wxGLAttributes& attributes);

    bool SetupRenderContext();
    bool BecomeRenderReady();
    void ReportSetupFailure();
    void ApplyViewportForClientSize();

    void OnCreate(wxWindowCreateEvent& event);
    void OnDestroy(wxWindowDestroyEvent& event);
    void OnEraseBkgnd(wxEraseEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnLButtonDown(wxMouseEvent& event);
    void OnLButtonUp(wxMouseEvent& event);
    void OnRButtonDown(wxMouseEvent& event);
    void OnRButtonUp(wxMouseEvent& event);
    void OnMovement(const MousePoint& position);
    void CatchUpWithRelease(const wxMouseEvent& event);

    std::unique_ptr<wxGLContext> m_hRC;
    bool m_bRenderReady = false;
    std::function<void()> m_onSetupFailure;

    MousePoint m_ptLeftPrev;
    MousePoint m_ptLeftCur;
    MousePoint m_ptRightPrev;
    MousePoint m_ptRightCur;
    bool m_bLeftDown;
    bool m_bRightDown;
    ModelPtr m_pModel;

    std::string m_strTexturePrefix;

    wxDECLARE_EVENT_TABLE();
};
