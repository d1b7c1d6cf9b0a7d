#!/usr/bin/python3
"""Makes a thumbnail with GNOME's thumbnail factory, as GNOME's file manager does.

Usage: gnome_thumbnail.py MODEL OUT.png

The file's type comes from the shared MIME database in XDG_DATA_DIRS; the
factory picks the .thumbnailer entry for that type from the same folders and
runs its command (inside a bubblewrap sandbox, where only the model itself
is visible, when bwrap is installed). The thumbnail is saved as OUT.png.
Exit status 0 when it was made; otherwise the reason on standard error.
"""

import sys

import gi

gi.require_version("GnomeDesktop", "3.0")
from gi.repository import Gio, GLib, GnomeDesktop  # noqa: E402


def main(model, out):
    source = Gio.File.new_for_path(model)
    info = source.query_info("standard::content-type,time::modified", Gio.FileQueryInfoFlags.NONE, None)
    mime_type = info.get_content_type()
    mtime = info.get_attribute_uint64("time::modified")
    factory = GnomeDesktop.DesktopThumbnailFactory.new(GnomeDesktop.DesktopThumbnailSize.NORMAL)
    if not factory.can_thumbnail(source.get_uri(), mime_type, mtime):
        return f"the factory has no thumbnailer for {model} ({mime_type})"
    try:
        thumbnail = factory.generate_thumbnail(source.get_uri(), mime_type, None)
    except GLib.Error as error:
        return f"the thumbnailer failed on {model} ({mime_type}): {error.message}"
    if thumbnail is None:
        return f"the thumbnailer made no picture of {model}"
    thumbnail.savev(out, "png", [], [])
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
