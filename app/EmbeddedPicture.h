#pragma once
// Pictures that the program carries inside itself as PNG bytes.

#include <wx/bitmap.h>

#include <cstddef>

// The PNG's picture, or an invalid bitmap when the bytes are no PNG.
wxBitmap BitmapFromPng(const unsigned char* bytes, std::size_t count);
