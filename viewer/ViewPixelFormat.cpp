/*
 * Builds attribute lists for the view and picks one through the caller's predicate; a separate
 * check looks for GL on the display itself.
 */
#include "ViewPixelFormat.h"

#include <wx/utils.h>

#ifdef __WXGTK__
#include <GL/glx.h>
#endif

wxGLAttributes ViewPixelFormat(int depthBits)
{
    wxGLAttributes attributes;
    attributes.PlatformDefaults().RGBA().MinRGBA(8, 8, 8, 0).DoubleBuffer().Depth(depthBits).EndList();
    return attributes;
}

bool ChooseViewPixelFormat(wxGLAttributes& attributes,
                           const std::function<bool(const wxGLAttributes&)>& isSupported)
{
    // If 32 is refused and 24 accepted, 16 is never tried; if all are refused, the caller's
    // attributes stay untouched.
    for (const int depthBits : kViewDepthBits) {
        wxGLAttributes candidate = ViewPixelFormat(depthBits);
        if (isSupported(candidate)) {
            attributes = candidate;
            return true;
        }
    }
    return false;
}

bool DisplayHasGL()
{
#ifdef __WXMSW__
    return true;   // every Windows has its OpenGL
#else
    const wxDisplayInfo display = wxGetDisplayInfo();
    // The type test guards the cast below, since dpy is an Xlib Display only under X11, not
    // Wayland.
    if (display.type != wxDisplayX11 || !display.dpy)
        return false;
    int errorBase = 0, eventBase = 0;
    return glXQueryExtension(static_cast<Display*>(display.dpy), &errorBase, &eventBase);
#endif
}
