/*
 * Decodes PNG bytes held in memory into a bitmap by way of wxImage.
 */
#include "EmbeddedPicture.h"

#include <wx/image.h>
#include <wx/mstream.h>

wxBitmap BitmapFromPng(const unsigned char* bytes, std::size_t count)
{
    // wxImage decodes only formats with a registered handler; the check keeps later calls from
    // adding another.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream stream(bytes, count);
    const wxImage image(stream, wxBITMAP_TYPE_PNG);
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}
