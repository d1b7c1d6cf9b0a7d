// Runs a GUI suite inside its application object on an X display. Listing
// the tests needs no display, so the toolkit is started only to run them.

#include "test_gui_main.h"

#include "test_app_process.h"

#include <gtest/gtest.h>

#include <wx/evtloop.h>
#include <wx/init.h>

namespace {

// A failed toolkit assertion fails the running test instead of putting up
// a dialog that nobody closes.
void FailOnToolkitAssert(const wxString& file, int line, const wxString& function,
                         const wxString& condition, const wxString& message)
{
    ADD_FAILURE_AT(file.utf8_str(), line) << "toolkit assertion in " << function.utf8_string()
                                          << ": " << condition.utf8_string() << " "
                                          << message.utf8_string();
}

} // namespace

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
    wxSetAssertHandler(FailOnToolkitAssert);
    const zqmtest::TestApplication application = zqmtest::MakeTestApplication();
    wxApp::SetInstance(application.app);
    if (!wxEntryStart(argc, argv) || (application.runOnInit && !wxTheApp->CallOnInit())) {
        fprintf(stderr, "cannot start the toolkit (is DISPLAY set?)\n");
        return 2;
    }
    // Test frames come and go; the program must not end with one of them.
    wxTheApp->SetExitOnFrameDelete(false);
    int result = 0;
    {
        // The tests wait on events by yielding to this loop.
        wxGUIEventLoop loop;
        wxEventLoopActivator activate(&loop);
        result = RUN_ALL_TESTS();
    }
    if (application.runOnInit)
        wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
