// The orbit camera as the render pass moves it: the zoom's float and double
// steps and its clamp, the integer angles and their signs, the travel that
// each frame consumes, and a pass without a model that changes nothing.

#include "HeadlessGL.h"
#include "RenderPass.h"
#include "TestModels.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

namespace {

struct Camera {
    int yaw;
    int pitch;
    float zoom;
};

// The buttons and current points that one frame sees; the previous points
// carry over from the frame before.
struct Step {
    bool leftDown;
    MousePoint leftCur;
    bool rightDown;
    MousePoint rightCur;
};

struct CameraCase {
    std::string name;
    Camera start;
    MousePoint leftPrev;
    MousePoint rightPrev;
    std::vector<Step> frames;
    Camera expected;
};

MousePoint P(int x, int y)
{
    MousePoint point;
    point.x = x;
    point.y = y;
    return point;
}

Step Left(int x, int y) { return { true, P(x, y), false, P(0, 0) }; }
Step Right(int x, int y) { return { false, P(0, 0), true, P(x, y) }; }
Step NoButton() { return { false, P(0, 0), false, P(0, 0) }; }

const CameraCase kCameraCases[] = {
    { "ZoomHundredUpFromFourGivesSix", { 0, 0, 4.0f }, P(0, 0), P(0, 300), { Right(0, 200) }, { 0, 0, 6.0f } },
    { "ZoomPastNearLimitIsLost", { 0, 0, 4.0f }, P(0, 0), P(0, 100),
      { Right(0, 350), Right(0, 300) }, { 0, 0, 1.0f } },
    // Formed in double from the float constant, 200 px down leaves a
    // remainder that float arithmetic (or a double 0.02) would not.
    { "ZoomStepIsFormedInDouble", { 0, 0, 4.0f }, P(0, 0), P(0, 100), { Right(0, 300) },
      { 0, 0, 8.94069672e-08f } },
    { "ZoomAtTwentyStays", { 0, 0, 20.0f }, P(0, 0), P(0, 0), { NoButton() }, { 0, 0, 20.0f } },
    { "ZoomAtZeroStays", { 0, 0, 0.0f }, P(0, 0), P(0, 0), { NoButton() }, { 0, 0, 0.0f } },
    { "ZoomPastFarLimitStopsAtTwenty", { 0, 0, 19.5f }, P(0, 0), P(0, 400), { Right(0, 300) }, { 0, 0, 20.0f } },
    // Half a unit past the far limit, within a unit of it: the clamp is at 20.
    { "ZoomHalfAUnitPastTwentyStaysTwenty", { 0, 0, 20.0f }, P(0, 0), P(0, 100), { Right(0, 75) }, { 0, 0, 20.0f } },
    { "ZoomOutOfRangeIsClampedWithoutDrag", { 0, 0, 25.0f }, P(0, 0), P(0, 0), { NoButton() }, { 0, 0, 20.0f } },
    { "DragRightNinetyTurnsYawMinusNinety", { 0, 0, 4.0f }, P(100, 50), P(0, 0), { Left(190, 50) }, { -90, 0, 4.0f } },
    { "DragDownTenTurnsPitchMinusTen", { 0, 0, 4.0f }, P(100, 50), P(0, 0), { Left(100, 60) }, { 0, -10, 4.0f } },
    { "AnglesAreNeverWrapped", { 350, -170, 4.0f }, P(0, 0), P(0, 0), { Left(-20, 20) }, { 370, -190, 4.0f } },
    { "TravelIsConsumedByEachFrame", { 0, 0, 4.0f }, P(0, 0), P(0, 0),
      { Left(10, 0), Left(10, 0), Left(15, 0) }, { -15, 0, 4.0f } },
    // A press sets the previous point, the release clears the flag, and a
    // frame after them sees no button: a stale current point does nothing.
    { "PressAndReleaseWithoutMovementTurnsNothing", { 5, 6, 4.0f }, P(40, 40), P(0, 0),
      { { false, P(90, 10), false, P(0, 0) } }, { 5, 6, 4.0f } },
    { "BothButtonsApplyInOneFrame", { 0, 0, 4.0f }, P(0, 0), P(0, 100),
      { { true, P(-20, 5), true, P(0, 50) } }, { 20, -5, 5.0f } },
};

class CameraTest : public testing::TestWithParam<CameraCase> {
protected:
    static void SetUpTestSuite()
    {
        s_gl = new HeadlessGL;
        ASSERT_TRUE(s_gl->Create(32, 32)) << s_gl->error();
        SetupFixedGLState();
        ResizeViewport(32, 32);
    }
    static void TearDownTestSuite()
    {
        delete s_gl;
        s_gl = nullptr;
    }
    static HeadlessGL* s_gl;
};
HeadlessGL* CameraTest::s_gl = nullptr;

ModelPtr UnitModel()
{
    ModelPtr model = CreateModel();
    zqmtest::AddRectangle(*model, -0.5f, 0.0f, 0.5f, 1.0f, 0.0f);
    ComputeBounds(*model);
    return model;
}

TEST_P(CameraTest, FramesMoveTheCamera)
{
    const CameraCase& c = GetParam();
    g_nYaw = c.start.yaw;
    g_nPitch = c.start.pitch;
    g_fZoom = c.start.zoom;
    const ModelPtr model = UnitModel();
    MouseState mouse;
    mouse.leftPrev = c.leftPrev;
    mouse.rightPrev = c.rightPrev;
    for (const Step& step : c.frames) {
        mouse.leftDown = step.leftDown;
        mouse.leftCur = step.leftCur;
        mouse.rightDown = step.rightDown;
        mouse.rightCur = step.rightCur;
        RenderFrame(model.get(), mouse);
        // Whatever the buttons, the frame makes the current points the
        // previous ones.
        EXPECT_EQ(mouse.leftPrev.x, step.leftCur.x);
        EXPECT_EQ(mouse.leftPrev.y, step.leftCur.y);
        EXPECT_EQ(mouse.rightPrev.x, step.rightCur.x);
        EXPECT_EQ(mouse.rightPrev.y, step.rightCur.y);
    }
    EXPECT_EQ(g_nYaw, c.expected.yaw);
    EXPECT_EQ(g_nPitch, c.expected.pitch);
    EXPECT_EQ(g_fZoom, c.expected.zoom);
}

INSTANTIATE_TEST_SUITE_P(Table, CameraTest, testing::ValuesIn(kCameraCases),
                         [](const testing::TestParamInfo<CameraCase>& info) { return info.param.name; });

TEST_F(CameraTest, WithoutAModelNothingChanges)
{
    g_nYaw = 7;
    g_nPitch = -3;
    g_fZoom = 25.0f;
    MouseState mouse;
    mouse.leftPrev = P(1, 2);
    mouse.leftCur = P(50, 60);
    mouse.rightPrev = P(3, 4);
    mouse.rightCur = P(70, 80);
    mouse.leftDown = mouse.rightDown = true;
    RenderFrame(nullptr, mouse);
    EXPECT_EQ(g_nYaw, 7);
    EXPECT_EQ(g_nPitch, -3);
    EXPECT_EQ(g_fZoom, 25.0f);
    EXPECT_EQ(mouse.leftPrev.x, 1);
    EXPECT_EQ(mouse.leftPrev.y, 2);
    EXPECT_EQ(mouse.rightPrev.x, 3);
    EXPECT_EQ(mouse.rightPrev.y, 4);
}

TEST_F(CameraTest, PassLeavesTheModelViewMatrixAsItFoundIt)
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1.0f, 2.0f, 3.0f);
    g_nYaw = 30;
    const ModelPtr model = UnitModel();
    MouseState mouse;
    RenderFrame(model.get(), mouse);
    GLfloat matrix[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
    EXPECT_EQ(matrix[12], 1.0f);
    EXPECT_EQ(matrix[13], 2.0f);
    EXPECT_EQ(matrix[14], 3.0f);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    glLoadIdentity();
}

// Only a size of 0 by 0 leaves the projection alone; the viewport always
// follows.
TEST_F(CameraTest, ResizeSetsTheProjectionUnlessBothSidesAreZero)
{
    const struct {
        int width, height;
        bool setsProjection;
    } sizes[] = { { 0, 0, false }, { 0, 50, true }, { 50, 0, true }, { 64, 32, true } };
    for (const auto& size : sizes) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        ResizeViewport(size.width, size.height);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], size.width);
        EXPECT_EQ(viewport[3], size.height);
        GLdouble projection[16];
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        // 1 / tan(30 degrees) on both axes whatever the shape; 1 untouched.
        const double expected = size.setsProjection ? 1.7320508 : 1.0;
        EXPECT_NEAR(projection[0], expected, 1e-6) << size.width << "x" << size.height;
        EXPECT_NEAR(projection[5], expected, 1e-6) << size.width << "x" << size.height;
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
    }
    ResizeViewport(32, 32);
}

} // namespace
