// The view suites run inside a plain toolkit application.

#include "test_gui_main.h"

zqmtest::TestApplication zqmtest::MakeTestApplication()
{
    return { new wxApp, true };
}
