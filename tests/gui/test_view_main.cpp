// Runs the view tests inside a wx application with a real display. Listing
// the tests needs no display, so wx is started only to run them.

#include "test_app_process.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    // Every test here needs the X server and a window manager that gives
    // focus and places windows; without them they would fail one by one
    // with messages that do not name the cause.
    if (const std::string problem = zqmtest::DisplayProblem(); !problem.empty()) {
        fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        fprintf(stderr, "cannot start the toolkit (is DISPLAY set?)\n");
        return 2;
    }
    int result = 0;
    {
        // The tests wait on events by yielding to this loop.
        wxGUIEventLoop loop;
        wxEventLoopActivator activate(&loop);
        result = RUN_ALL_TESTS();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
