#pragma once
// Helpers for the application tests: waiting on the toolkit, the program's
// main window started in a folder of its own, and the files a user has
// there (settings file, a ZQM model and its DDS texture).

#include "MainFrame.h"
#include "ModelView.h"
#include "TestSupport.h"
#include "ViewerApp.h"
#include "test_app_assets.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

// The view's model, which only its commands set, read and set by the tests.
struct ModelViewTestAccess {
    static Model* HeldModel(const CModelView& view) { return view.m_pModel.get(); }
    static void SetModel(CModelView& view, ModelPtr model) { view.m_pModel = std::move(model); }
    static const std::string& TexturePrefix(const CModelView& view) { return view.m_strTexturePrefix; }
};

namespace zqmtest {

// Lets the toolkit deliver events until the condition holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& condition, long milliseconds = 5000)
{
    wxStopWatch clock;
    while (!condition()) {
        if (clock.Time() > milliseconds)
            return false;
        wxTheApp->Yield(true);
        wxMilliSleep(2);
    }
    return true;
}

// Delivers what the toolkit has pending, idle processing included.
inline void Settle(int rounds = 20)
{
    for (int i = 0; i < rounds; ++i) {
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
        wxMilliSleep(2);
    }
}

// The program's main window, started as the program starts it, in a
// scratch folder that is the working directory while the test runs.
class AppFixture : public testing::Test {
protected:
    // Override to put files into the folder before the program starts.
    virtual void PrepareFolder() {}

    void SetUp() override
    {
        m_previousDirectory = std::filesystem::current_path();
        std::filesystem::current_path(folder.path());
        PrepareFolder();
        ASSERT_TRUE(App().InitInstance());
        frame = dynamic_cast<CMainFrame*>(wxTheApp->GetTopWindow());
        ASSERT_NE(frame, nullptr);
        view = frame->GetView();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(WaitUntil([this] { return view->IsRenderReady() && view->GetSize().y > 0; }));
        // The window manager has placed the frame and the layout is done.
        Settle();
    }

    void TearDown() override
    {
        if (frame) {
            frame->Destroy();
            ASSERT_TRUE(WaitUntil([this] { return !frame; }));
        }
        std::filesystem::current_path(m_previousDirectory);
    }

    static CViewerApp& App() { return *static_cast<CViewerApp*>(wxTheApp); }

    ScratchDir folder;
    wxWeakRef<CMainFrame> frame;
    wxWeakRef<CModelView> view;

private:
    std::filesystem::path m_previousDirectory;
};

} // namespace zqmtest
