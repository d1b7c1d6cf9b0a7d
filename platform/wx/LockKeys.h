#pragma once
// Whether a keyboard lock (Caps Lock, Num Lock, Scroll Lock) is on.

enum class LockKey { Caps, Num, Scroll };

// Reads the keyboard's lock indicators where the display has them (X11),
// and the toolkit's key state otherwise.
bool IsLockOn(LockKey key);
