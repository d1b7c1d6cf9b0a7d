#pragma once
// The one main of the GUI suites that run inside the toolkit. Each suite
// links, beside test_gui_main.cpp, a file that makes its application object.

#include <wx/app.h>

namespace zqmtest {

struct TestApplication {
    wxApp* app = nullptr;
    // A plain toolkit application's OnInit runs; the viewer's would open
    // its main window, which each test starts itself.
    bool runOnInit = false;
};

TestApplication MakeTestApplication();

} // namespace zqmtest
