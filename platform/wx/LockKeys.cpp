#include "LockKeys.h"

#include <wx/utils.h>

#ifdef __WXGTK__
#include <X11/XKBlib.h>
#endif

namespace {

#ifdef __WXGTK__
const char* IndicatorName(LockKey key)
{
    switch (key) {
    case LockKey::Caps: return "Caps Lock";
    case LockKey::Num: return "Num Lock";
    case LockKey::Scroll: return "Scroll Lock";
    }
    return "";
}
#endif

wxKeyCode ToolkitKey(LockKey key)
{
    switch (key) {
    case LockKey::Caps: return WXK_CAPITAL;
    case LockKey::Num: return WXK_NUMLOCK;
    case LockKey::Scroll: return WXK_SCROLL;
    }
    return WXK_NONE;
}

} // namespace

// On X11 the toolkit's key state tells a held Scroll Lock key, not the lock,
// so the indicators (the keyboard's lights) are asked instead.
// On Windows the toolkit's key state is the lock's own.
bool IsLockOn(LockKey key)
{
#ifdef __WXGTK__
    const wxDisplayInfo info = wxGetDisplayInfo();
    if (info.type == wxDisplayX11 && info.dpy) {
        Display* display = static_cast<Display*>(info.dpy);
        const Atom name = XInternAtom(display, IndicatorName(key), True);
        Bool on = False;
        if (name != None && XkbGetNamedIndicator(display, name, nullptr, &on, nullptr, nullptr))
            return on != False;
    }
#endif
    return wxGetKeyState(ToolkitKey(key));
}
