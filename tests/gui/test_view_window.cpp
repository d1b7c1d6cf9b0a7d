// The real view window in a frame on an X display: its pixel format and
// context, the first frame, the projection across resizes, erase, the mouse
// drags and the double-click press that must start none.

#include "ModelView.h"
#include "ViewPixelFormat.h"
#include "TestModels.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/stopwatch.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <unistd.h>

struct ModelViewTestAccess {
    static bool LeftDown(const CModelView& view) { return view.m_bLeftDown; }
    static bool RightDown(const CModelView& view) { return view.m_bRightDown; }
    static MousePoint LeftPrev(const CModelView& view) { return view.m_ptLeftPrev; }
    static const std::string& TexturePrefix(const CModelView& view) { return view.m_strTexturePrefix; }
    static void SetModel(CModelView& view, ModelPtr model) { view.m_pModel = std::move(model); }
    static void FailSetup(CModelView& view) { view.ReportSetupFailure(); }
};

namespace {

using Access = ModelViewTestAccess;

// Lets the toolkit deliver events until the condition holds or 5 s pass.
bool WaitUntil(const std::function<bool()>& condition)
{
    wxStopWatch clock;
    while (!condition()) {
        if (clock.Time() > 5000)
            return false;
        wxTheApp->Yield(true);
        wxMilliSleep(2);
    }
    return true;
}

void Settle()
{
    for (int i = 0; i < 20; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(2);
    }
}

// A white square in front of the eye at the starting distance, drawn with
// the default texture.
ModelPtr WhiteSquareModel()
{
    ModelPtr model = CreateModel();
    zqmtest::AddRectangle(*model, -1.0f, 0.0f, 1.0f, 2.0f, 0.0f);
    ComputeBounds(*model);
    return model;
}

// What the screen shows at a client point of the window, read through the
// X server rather than through GL.
wxColour ScreenPixel(const wxWindow& window, int x, int y)
{
    const wxPoint onScreen = window.ClientToScreen(wxPoint(x, y));
    wxScreenDC screen;
    wxBitmap grab(1, 1);
    wxMemoryDC memory(grab);
    memory.Blit(0, 0, 1, 1, &screen, onScreen.x, onScreen.y);
    memory.SelectObject(wxNullBitmap);
    const wxImage image = grab.ConvertToImage();
    return wxColour(image.GetRed(0, 0), image.GetGreen(0, 0), image.GetBlue(0, 0));
}

std::array<double, 16> ProjectionMatrix()
{
    std::array<double, 16> matrix{};
    glGetDoublev(GL_PROJECTION_MATRIX, matrix.data());
    return matrix;
}

std::array<int, 4> Viewport()
{
    std::array<int, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    return viewport;
}

// A frame whose view sits at a fixed place and size; a second child keeps
// the frame from stretching the view over its whole client area.
class ViewFixture : public testing::Test {
protected:
    void SetUp() override
    {
        g_nYaw = 0;
        g_nPitch = 0;
        g_fZoom = 4.0f;
        m_frame = new wxFrame(nullptr, wxID_ANY, "view test", wxPoint(0, 0), wxSize(400, 340));
        new wxWindow(m_frame, wxID_ANY, wxPoint(0, 0), wxSize(1, 1));
        m_view = CModelView::CreateView(m_frame, wxID_ANY);
        ASSERT_NE(m_view, nullptr);
        m_view->SetSize(0, 0, 200, 200);
    }

    void ShowAndWaitReady()
    {
        m_frame->Show();
        ASSERT_TRUE(WaitUntil([this] { return m_view->IsRenderReady(); }));
        ASSERT_TRUE(WaitUntil([this] { return m_view->IsShownOnScreen(); }));
        Settle();
    }

    void TearDown() override
    {
        if (m_frame)
            m_frame->Destroy();
        Settle();
    }

    wxPoint ViewCentreOnScreen() const
    {
        return m_view->ClientToScreen(wxPoint(m_view->GetClientSize().x / 2,
                                              m_view->GetClientSize().y / 2));
    }

    wxFrame* m_frame = nullptr;
    CModelView* m_view = nullptr;
};

bool SameFormat(const wxGLAttributes& a, const wxGLAttributes& b)
{
    if (a.GetSize() != b.GetSize())
        return false;
    return std::equal(a.GetGLAttrs(), a.GetGLAttrs() + a.GetSize(), b.GetGLAttrs());
}

// A display that lacks the deeper buffers gets the next one down; one that
// has none of them gets no format.
TEST(ViewPixelFormatChoice, FallsBackThroughTheDepthsInOrder)
{
    const struct {
        std::vector<int> offered;
        int chosen;
    } displays[] = { { { 32, 24, 16 }, 32 }, { { 24, 16 }, 24 }, { { 16 }, 16 }, { {}, 0 } };
    for (const auto& display : displays) {
        std::vector<int> tried;
        wxGLAttributes chosen;
        const bool found = ChooseViewPixelFormat(chosen, [&](const wxGLAttributes& format) {
            for (const int depth : kViewDepthBits)
                if (SameFormat(format, ViewPixelFormat(depth))) {
                    tried.push_back(depth);
                    return std::find(display.offered.begin(), display.offered.end(), depth) !=
                           display.offered.end();
                }
            ADD_FAILURE() << "asked for a format outside the list";
            return false;
        });
        EXPECT_EQ(found, display.chosen != 0);
        if (found) {
            EXPECT_TRUE(SameFormat(chosen, ViewPixelFormat(display.chosen)));
        }
        const std::vector<int> expectedTried =
            display.chosen == 32 ? std::vector<int>{ 32 }
            : display.chosen == 24 ? std::vector<int>{ 32, 24 }
                                   : std::vector<int>{ 32, 24, 16 };
        EXPECT_EQ(tried, expectedTried);
    }
}

TEST_F(ViewFixture, ContextHasTheDeepestDepthBufferTheDisplayOffers)
{
    ShowAndWaitReady();
    int expectedDepth = 0;
    for (const int depthBits : kViewDepthBits)
        if (wxGLCanvas::IsDisplaySupported(ViewPixelFormat(depthBits))) {
            expectedDepth = depthBits;
            break;
        }
    ASSERT_NE(expectedDepth, 0);
    GLint depthBits = 0, redBits = 0, greenBits = 0, blueBits = 0, doubleBuffered = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_RED_BITS, &redBits);
    glGetIntegerv(GL_GREEN_BITS, &greenBits);
    glGetIntegerv(GL_BLUE_BITS, &blueBits);
    glGetIntegerv(GL_DOUBLEBUFFER, &doubleBuffered);
    EXPECT_GE(depthBits, expectedDepth);
    EXPECT_EQ(redBits, 8);
    EXPECT_EQ(greenBits, 8);
    EXPECT_EQ(blueBits, 8);
    EXPECT_TRUE(doubleBuffered);
}

std::array<int, 4> ExpectedViewport(const CModelView& view)
{
    const wxSize client = view.GetClientSize();
    const double scale = view.GetContentScaleFactor();
    return { 0, 0, wxRound(client.x * scale), wxRound(client.y * scale) };
}

TEST_F(ViewFixture, RealizedViewHasTheFixedStateAndTheProjection)
{
    ShowAndWaitReady();
    GLint depthFunc = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    EXPECT_EQ(depthFunc, GL_LEQUAL);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(Viewport(), ExpectedViewport(*m_view));
    EXPECT_GT(Viewport()[2], 0);
    // Run with a scaled screen, the viewport counts framebuffer pixels.
    if (const char* scale = std::getenv("GDK_SCALE")) {
        EXPECT_EQ(m_view->GetContentScaleFactor(), std::atof(scale));
    }
    // gluPerspective(60, 1, 0.1, 1000): f = 1 / tan(30 degrees) on both axes.
    const std::array<double, 16> projection = ProjectionMatrix();
    EXPECT_NEAR(projection[0], 1.7320508, 1e-5);
    EXPECT_NEAR(projection[5], 1.7320508, 1e-5);
    EXPECT_NEAR(projection[10], -1000.1 / 999.9, 1e-6);
    EXPECT_NEAR(projection[14], -2.0 * 1000.0 * 0.1 / 999.9, 1e-6);
    GLint matrixMode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    EXPECT_EQ(matrixMode, GL_MODELVIEW);
}

TEST_F(ViewFixture, FirstPaintRendersTheModel)
{
    Access::SetModel(*m_view, WhiteSquareModel());
    ShowAndWaitReady();
    const wxSize client = m_view->GetClientSize();
    // Nothing but the paint event renders here: no mouse has moved.
    EXPECT_TRUE(WaitUntil([&] { return ScreenPixel(*m_view, client.x / 2, client.y / 2) == *wxWHITE; }))
        << "the square never showed at the centre of the view";
    EXPECT_EQ(ScreenPixel(*m_view, 2, 2), *wxBLACK);
}

TEST_F(ViewFixture, ResizeFollowsTheClientAreaInFramebufferPixels)
{
    ShowAndWaitReady();
    m_view->SetSize(0, 0, 150, 100);
    ASSERT_TRUE(WaitUntil([this] { return Viewport() == ExpectedViewport(*m_view); }));
    EXPECT_EQ(Viewport()[3], wxRound(m_view->GetClientSize().y * m_view->GetContentScaleFactor()));
    EXPECT_LT(Viewport()[3], Viewport()[2]);
}

// The toolkit gives a window of no width or height no allocation and so
// sends it no size event; the event it would send is delivered by hand.
void SendSize(CModelView& view, int width, int height)
{
    view.SetSize(0, 0, width, height);
    wxSizeEvent size(view.GetSize(), view.GetId());
    size.SetEventObject(&view);
    view.ProcessWindowEvent(size);
}

TEST_F(ViewFixture, ResizeToNothingKeepsTheProjectionAndEmptiesTheViewport)
{
    ShowAndWaitReady();
    // Mark the projection, so that only a resize that sets it can change it.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    const std::array<double, 16> marked = ProjectionMatrix();

    SendSize(*m_view, 0, 0);
    ASSERT_EQ(m_view->GetClientSize(), wxSize(0, 0));
    EXPECT_EQ(Viewport(), (std::array<int, 4>{ 0, 0, 0, 0 }));
    EXPECT_EQ(ProjectionMatrix(), marked);

    // One side alone being 0 still sets the projection.
    SendSize(*m_view, 120, 0);
    ASSERT_EQ(m_view->GetClientSize().y, 0);
    EXPECT_EQ(Viewport(), ExpectedViewport(*m_view));
    EXPECT_NEAR(ProjectionMatrix()[0], 1.7320508, 1e-5);
}

TEST_F(ViewFixture, EraseDrawsNothingAndReportsErased)
{
    Access::SetModel(*m_view, WhiteSquareModel());
    ShowAndWaitReady();
    const wxSize client = m_view->GetClientSize();
    ASSERT_TRUE(WaitUntil([&] { return ScreenPixel(*m_view, client.x / 2, client.y / 2) == *wxWHITE; }));

    m_view->SetBackgroundColour(*wxRED);
    {
        wxClientDC dc(m_view);
        wxEraseEvent erase(m_view->GetId(), &dc);
        erase.SetEventObject(m_view);
        EXPECT_TRUE(m_view->ProcessWindowEvent(erase)) << "the erase was left to the default";
    }
    Settle();
    EXPECT_EQ(ScreenPixel(*m_view, client.x / 2, client.y / 2), *wxWHITE);
    EXPECT_EQ(ScreenPixel(*m_view, 2, 2), *wxBLACK);
}

TEST_F(ViewFixture, ViewCreatedInAShownFrameBecomesReady)
{
    ShowAndWaitReady();
    CModelView* late = CModelView::CreateView(m_frame, wxID_ANY);
    ASSERT_NE(late, nullptr);
    late->SetSize(200, 0, 100, 100);
    EXPECT_TRUE(WaitUntil([late] { return late->IsRenderReady(); }));
}

TEST(ViewConstruction, ReadsTheTexturePrefixFromTheWorkingFolder)
{
    zqmtest::ScratchDir dir;
    zqmtest::WriteFileText(dir.file("ZQMViewer.cfg"), std::string("tex\\dir/\r\n\0rest", 15));
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "prefix");
    CModelView* view = CModelView::CreateView(frame, wxID_ANY);
    ASSERT_EQ(chdir(previous), 0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Access::TexturePrefix(*view), "tex\\dir/\r\n");
    EXPECT_FALSE(Access::LeftDown(*view));
    EXPECT_FALSE(Access::RightDown(*view));
    frame->Destroy();
    Settle();
}

// Mouse input goes through the X server, as a user's would.
class ViewMouse : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        Access::SetModel(*m_view, WhiteSquareModel());
        ShowAndWaitReady();
        m_frame->Raise();
        Settle();
        m_centre = ViewCentreOnScreen();
        m_input.MouseMove(m_centre);
        Settle();
    }

    void MoveBy(int dx, int dy)
    {
        m_input.MouseMove(m_centre + wxPoint(dx, dy));
        Settle();
    }

    wxUIActionSimulator m_input;
    wxPoint m_centre;
};

TEST_F(ViewMouse, LeftDragRightAndDownTurnsAgainstTheDrag)
{
    m_input.MouseDown(wxMOUSE_BTN_LEFT);
    ASSERT_TRUE(WaitUntil([this] { return Access::LeftDown(*m_view); }));
    MoveBy(40, 0);
    MoveBy(90, 10);
    m_input.MouseUp(wxMOUSE_BTN_LEFT);
    ASSERT_TRUE(WaitUntil([this] { return !Access::LeftDown(*m_view); }));
    EXPECT_EQ(g_nYaw, -90);
    EXPECT_EQ(g_nPitch, -10);
    // Movements without a button still render but turn nothing.
    MoveBy(0, 0);
    EXPECT_EQ(g_nYaw, -90);
    EXPECT_EQ(g_nPitch, -10);
}

TEST_F(ViewMouse, RightDragUpMovesTheModelAway)
{
    m_input.MouseDown(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(WaitUntil([this] { return Access::RightDown(*m_view); }));
    MoveBy(0, -50);
    m_input.MouseUp(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(WaitUntil([this] { return !Access::RightDown(*m_view); }));
    EXPECT_EQ(g_fZoom, 5.0f);
    EXPECT_EQ(g_nYaw, 0);
}

TEST_F(ViewMouse, SecondPressOfADoubleClickStartsNoDrag)
{
    m_input.MouseDown(wxMOUSE_BTN_LEFT);
    m_input.MouseUp(wxMOUSE_BTN_LEFT);
    m_input.MouseDown(wxMOUSE_BTN_LEFT);
    Settle();
    EXPECT_FALSE(Access::LeftDown(*m_view));
    MoveBy(30, 20);
    EXPECT_EQ(g_nYaw, 0);
    EXPECT_EQ(g_nPitch, 0);
    m_input.MouseUp(wxMOUSE_BTN_LEFT);
    Settle();
    EXPECT_FALSE(Access::LeftDown(*m_view));
}

// While frames take long to draw, the toolkit may drop the last movements
// before a release. A release away from the point last seen applies the
// rest of the drag; one where the last movement was adds nothing.
TEST_F(ViewFixture, ReleaseAwayFromTheLastMovementAppliesTheRestOfTheDrag)
{
    Access::SetModel(*m_view, WhiteSquareModel());
    ShowAndWaitReady();
    const auto send = [this](wxEventType type, int x, int y) {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, y));
        event.SetEventObject(m_view);
        m_view->ProcessWindowEvent(event);
    };
    send(wxEVT_LEFT_DOWN, 10, 10);
    send(wxEVT_MOTION, 30, 10);
    EXPECT_EQ(g_nYaw, -20);
    send(wxEVT_LEFT_UP, 70, 15);
    EXPECT_FALSE(Access::LeftDown(*m_view));
    EXPECT_EQ(g_nYaw, -60);
    EXPECT_EQ(g_nPitch, -5);

    send(wxEVT_RIGHT_DOWN, 70, 15);
    send(wxEVT_MOTION, 70, 5);
    send(wxEVT_RIGHT_UP, 70, 5);
    EXPECT_FLOAT_EQ(g_fZoom, 4.2f);
    send(wxEVT_RIGHT_DOWN, 0, 100);
    send(wxEVT_RIGHT_UP, 0, 50);
    EXPECT_FALSE(Access::RightDown(*m_view));
    EXPECT_FLOAT_EQ(g_fZoom, 5.2f);
    EXPECT_EQ(g_nYaw, -60);
    EXPECT_EQ(g_nPitch, -5);
}

// With the context lost once the window is realized, the one message shows
// and the program is ended: the frame goes and the main loop exits with 1.
TEST_F(ViewFixture, FailureAfterRealizingShowsTheMessageAndEndsTheProgram)
{
    ShowAndWaitReady();
    zqmtest::MessageRecorder messages;
    Access::FailSetup(*m_view);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Error setting up render system!");
    EXPECT_EQ(messages.shown[0].caption, "Init Error!");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Stop);
    EXPECT_EQ(wxTheApp->MainLoop(), 1);
    EXPECT_TRUE(wxTopLevelWindows.IsEmpty());
    m_frame = nullptr;
    wxTheApp->SetExitOnFrameDelete(true);
}

} // namespace
