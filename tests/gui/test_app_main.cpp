// The application suites run inside the real application object.

#include "ViewerApp.h"

#include "test_gui_main.h"

zqmtest::TestApplication zqmtest::MakeTestApplication()
{
    return { new CViewerApp, false };
}
