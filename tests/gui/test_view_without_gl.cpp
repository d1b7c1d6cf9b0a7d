// On a display without GL the view cannot be set up: one message box, no
// view, and nothing rendered. Runs on an X server started without GLX.

#include "ModelView.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <wx/frame.h>

TEST(ViewWithoutGL, CreationFailsWithTheOneMessage)
{
    zqmtest::MessageRecorder messages;
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "no GL");
    CModelView* view = CModelView::CreateView(frame, wxID_ANY);
    EXPECT_EQ(view, nullptr);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Error setting up render system!");
    EXPECT_EQ(messages.shown[0].caption, "Init Error!");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Stop);
    EXPECT_TRUE(frame->GetChildren().empty());
    frame->Destroy();
}
