#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's own Wine prefix (made on
# first use), quietly and without the desktop integration, and returns the
# program's exit status. The prefix is ZQM_WINEPREFIX, else one in the cache.
set -euo pipefail
# Debian keeps the 64-bit loader and the server here, out of PATH.
export PATH="$PATH:/usr/lib/wine"
export WINEPREFIX=${ZQM_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/zqmviewer-windows/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono and no Gecko (their installers would ask), no menu entries or file
# associations written into the user's desktop.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml,winemenubuilder.exe=}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  # Tests start side by side: one of them makes the prefix, the rest wait.
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wine64 wineboot --init >/dev/null 2>&1 || true
      wineserver -w || true
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec wine64 "$@"
