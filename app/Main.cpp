// The program's entry point.

#include "FileSizeLimit.h"
#include "ProcessMemory.h"
#include "ViewerApp.h"

#include <cstdlib>

wxIMPLEMENT_APP_NO_MAIN(CViewerApp);

int main(int argc, char** argv)
{
    zqm::KeepFrameMemory();
    FailWritesPastFileSizeLimit();
    // The GL view draws through GLX, which a Wayland desktop offers only
    // through its X server; left to itself the toolkit would pick Wayland
    // and the view could not set up its render surface. A backend the user
    // named explicitly is kept.
#ifdef __WXGTK__
    setenv("GDK_BACKEND", "x11", 0);
#endif
    return wxEntry(argc, argv);
}
