// The program's entry point.

#include "ViewerApp.h"

wxIMPLEMENT_APP(CViewerApp);
