#!/usr/bin/python3
"""Asks the thumbnail service on the session bus for a thumbnail, as Thunar does.

Usage: tumbler_thumbnail.py MODEL OUT.png [SECONDS]

Queues MODEL with org.freedesktop.thumbnails.Thumbnailer1 (D-Bus starts
tumblerd when it is not running), waits at most SECONDS (default 30) for the
request to finish, and copies the thumbnail that the service stored in
$XDG_CACHE_HOME/thumbnails/normal to OUT.png. The file's type comes from the
shared MIME database in XDG_DATA_DIRS. Exit status 0 when the thumbnail was
made; otherwise the reason on standard error.
"""

import hashlib
import os
import shutil
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.thumbnails.Thumbnailer1"
PATH = "/org/freedesktop/thumbnails/Thumbnailer1"


def main(model, out, seconds):
    source = Gio.File.new_for_path(model)
    uri = source.get_uri()
    mime_type = source.query_info("standard::content-type", Gio.FileQueryInfoFlags.NONE,
                                  None).get_content_type()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    loop = GLib.MainLoop()
    request = {"handle": None, "ready": [], "errors": [], "finished": False}

    def on_signal(_connection, _sender, _path, _interface, signal, parameters):
        values = parameters.unpack()
        if values[0] != request["handle"]:
            return
        if signal == "Ready":
            request["ready"] += values[1]
        elif signal == "Error":
            request["errors"].append(f"{values[3]} (code {values[2]}) for {values[1]}")
        elif signal == "Finished":
            request["finished"] = True
            loop.quit()

    # Signals that arrive while Queue is answered wait in the main context
    # until the loop runs, so none is missed.
    bus.signal_subscribe(NAME, NAME, None, PATH, None, Gio.DBusSignalFlags.NONE, on_signal)
    reply = bus.call_sync(NAME, PATH, NAME, "Queue",
                          GLib.Variant("(asasssu)", ([uri], [mime_type], "normal", "default", 0)),
                          GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, seconds * 1000, None)
    request["handle"] = reply.unpack()[0]
    GLib.timeout_add_seconds(seconds, loop.quit)
    loop.run()

    if not request["finished"]:
        return f"the request for {uri} ({mime_type}) did not finish within {seconds} s"
    if request["errors"]:
        return "the service failed: " + "; ".join(request["errors"])
    if uri not in request["ready"]:
        return f"the service finished without a thumbnail of {uri} ({mime_type})"
    stored = os.path.join(GLib.get_user_cache_dir(), "thumbnails", "normal",
                          hashlib.md5(uri.encode()).hexdigest() + ".png")
    shutil.copyfile(stored, out)
    return 0


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2], int(sys.argv[3]) if len(sys.argv) == 4 else 30))
