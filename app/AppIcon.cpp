/*
 * Picks one of three embedded PNGs by pixel size and decodes it anew on each call. The bundle goes
 * through the same function, so a new size needs both a case in the switch and a place in the
 * bundle's list.
 */
#include "AppIcon.h"

#include "AppIconData.h"
#include "EmbeddedPicture.h"

#include <wx/icon.h>

wxBitmap LoadAppIconBitmap(int size)
{
    const unsigned char* bytes = nullptr;
    std::size_t count = 0;
    switch (size) {
    case 16: bytes = kAppIcon16; count = kAppIcon16Size; break;
    case 32: bytes = kAppIcon32; count = kAppIcon32Size; break;
    case 48: bytes = kAppIcon48; count = kAppIcon48Size; break;
    default: return wxBitmap();
    }
    return BitmapFromPng(bytes, count);
}

wxIconBundle LoadAppIcons()
{
    wxIconBundle icons;
    for (const int size : { 16, 32, 48 }) {
        wxIcon icon;
        icon.CopyFromBitmap(LoadAppIconBitmap(size));
        icons.AddIcon(icon);
    }
    return icons;
}
