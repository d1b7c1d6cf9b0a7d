#include "AppIcon.h"

#include "AppIconData.h"

#include <wx/icon.h>
#include <wx/image.h>
#include <wx/mstream.h>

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
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream stream(bytes, count);
    const wxImage image(stream, wxBITMAP_TYPE_PNG);
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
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
