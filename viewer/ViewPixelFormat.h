#pragma once
// The pixel format the view asks for: double-buffered RGBA with 8 bits per
// colour channel (alpha is not asked for) and the deepest depth buffer the
// display offers. The attributes are minimums, so each depth is tried in
// turn, best first.

#include <wx/glcanvas.h>

#include <functional>

constexpr int kViewDepthBits[] = { 32, 24, 16 };

wxGLAttributes ViewPixelFormat(int depthBits);

// Sets attributes to the first format that isSupported accepts and returns
// true, or returns false when it accepts none.
bool ChooseViewPixelFormat(wxGLAttributes& attributes,
                           const std::function<bool(const wxGLAttributes&)>& isSupported);

// True when the program's display is an X display with the GL extension;
// without it no format can be had at all.
bool DisplayHasGL();
