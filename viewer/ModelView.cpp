#include "ModelView.h"

#include "MeshTextureGl.h"
#include "MessageBox.h"
#include "SettingsFile.h"
#include "ViewPixelFormat.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/toplevel.h>

wxBEGIN_EVENT_TABLE(CModelView, wxGLCanvas)
    EVT_WINDOW_CREATE(CModelView::OnCreate)
    EVT_WINDOW_DESTROY(CModelView::OnDestroy)
    EVT_ERASE_BACKGROUND(CModelView::OnEraseBkgnd)
    EVT_SIZE(CModelView::OnSize)
    EVT_PAINT(CModelView::OnPaint)
    EVT_MOTION(CModelView::OnMouseMove)
    EVT_LEFT_DOWN(CModelView::OnLButtonDown)
    EVT_LEFT_UP(CModelView::OnLButtonUp)
    EVT_RIGHT_DOWN(CModelView::OnRButtonDown)
    EVT_RIGHT_UP(CModelView::OnRButtonUp)
wxEND_EVENT_TABLE()

namespace {

const char* const kSetupErrorText = "Error setting up render system!";
const char* const kSetupErrorCaption = "Init Error!";

// Without a render surface the program has nothing to show: close its
// window and leave the main loop with a failure code once it runs.
void EndProgramAfterSetupFailure(wxWindow* view)
{
    if (wxTheApp) {
        wxTheApp->SetExitOnFrameDelete(false);
        wxTheApp->CallAfter([] {
            if (wxEventLoopBase* loop = wxTheApp->GetMainLoop())
                loop->ScheduleExit(1);
        });
    }
    if (wxWindow* top = wxGetTopLevelParent(view))
        top->Destroy();
}

} // namespace

// A sunken edge and a full repaint whenever the width or height changes.
CModelView::CModelView(wxWindow* parent, wxWindowID id, const wxGLAttributes& attributes)
    : wxGLCanvas(parent, attributes, id, wxDefaultPosition, wxDefaultSize,
                 wxBORDER_SUNKEN | wxFULL_REPAINT_ON_RESIZE)
    , m_onSetupFailure([this] { EndProgramAfterSetupFailure(this); })
    , m_bLeftDown(false)
    , m_bRightDown(false)
    , m_strTexturePrefix(ReadTexturePrefix())
{
}

CModelView::~CModelView() = default;

CModelView* CModelView::CreateView(wxWindow* parent, wxWindowID id)
{
    const auto displaySupports = [](const wxGLAttributes& format) {
        return wxGLCanvas::IsDisplaySupported(format);
    };
    wxGLAttributes attributes;
    if (!DisplayHasGL() || !ChooseViewPixelFormat(attributes, displaySupports)) {
        ShowMessageBox(kSetupErrorText, kSetupErrorCaption, MessageIcon::Stop);
        return nullptr;
    }
    CModelView* view = new CModelView(parent, id, attributes);
    if (!view->GetHandle()) {
        delete view;
        return nullptr;
    }
    view->m_hRC = std::make_unique<wxGLContext>(view);
    // Created inside a window that is already on screen, the view is
    // realized at once, before its own handlers can see that happen.
#ifdef __WXMSW__
    const bool realized = true;   // a Windows window exists once it is made
#else
    const bool realized = view->GetXWindow() != 0;
#endif
    if (!view->m_hRC->IsOK() || (realized && !view->BecomeRenderReady())) {
        ShowMessageBox(kSetupErrorText, kSetupErrorCaption, MessageIcon::Stop);
        view->Destroy();
        return nullptr;
    }
    return view;
}

void CModelView::SetSetupFailureHandler(std::function<void()> handler)
{
    m_onSetupFailure = std::move(handler);
}

bool CModelView::SetupRenderContext()
{
    if (!m_hRC || !m_hRC->SetCurrent(*this))
        return false;
    UseGlTextures();
    SetupFixedGLState();
    return true;
}

bool CModelView::BecomeRenderReady()
{
    m_bRenderReady = SetupRenderContext();
    if (m_bRenderReady)
        ApplyViewportForClientSize();
    return m_bRenderReady;
}

void CModelView::ReportSetupFailure()
{
    ShowMessageBox(kSetupErrorText, kSetupErrorCaption, MessageIcon::Stop);
    if (m_onSetupFailure)
        m_onSetupFailure();
}

void CModelView::ApplyViewportForClientSize()
{
    // The viewport is in framebuffer pixels, which outnumber the logical
    // ones on a scaled screen.
    const wxSize size = GetClientSize();
    const double scale = GetContentScaleFactor();
    ResizeViewport(wxRound(size.x * scale), wxRound(size.y * scale));
}

// The context can be made current only once the window is realized, which
// is when the toolkit sends this event. A window can be realized again (for
// instance when it moves to another parent), and its new drawable then needs
// the context made current once more.
void CModelView::OnCreate(wxWindowCreateEvent& event)
{
    if (event.GetWindow() != this) {
        event.Skip();
        return;
    }
#ifdef __WXMSW__
    // Windows sends it while the window is made, before the context exists;
    // the view is made ready once it does.
    if (!m_hRC)
        return;
#endif
    if (!BecomeRenderReady())
        ReportSetupFailure();
}

void CModelView::OnDestroy(wxWindowDestroyEvent& event)
{
    event.Skip();
}

// The render pass clears the whole view, so the background is never painted.
void CModelView::OnEraseBkgnd(wxEraseEvent&)
{
}

void CModelView::OnSize(wxSizeEvent& event)
{
    if (m_bRenderReady)
        ApplyViewportForClientSize();
    event.Skip();
}
