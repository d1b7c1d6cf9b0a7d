#pragma once
// The program's icon, carried inside the program at 16, 32 and 48 pixels.

#include <wx/bitmap.h>
#include <wx/iconbndl.h>

// All three sizes, for the window's icon.
wxIconBundle LoadAppIcons();

// One size (16, 32 or 48 pixels); an invalid bitmap for any other.
wxBitmap LoadAppIconBitmap(int size);
