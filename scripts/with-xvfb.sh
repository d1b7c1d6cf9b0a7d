#!/usr/bin/env bash
# Runs a command inside a private X server (Xvfb) with a small window manager
# (openbox), so that GUI tests get real windows, focus and activation without
# a screen. Stops with a message that says which when the X server or the
# window manager does not come up, or has died by the time the command ends.
set -euo pipefail

# How long the server and the window manager may take to come up on a busy
# machine.
startup_seconds=${ZQM_XVFB_STARTUP_SECONDS:-60}

work=$(mktemp -d "${TMPDIR:-/tmp}/with-xvfb.XXXXXX")
xvfb_pid=""
wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "with-xvfb.sh: $1" >&2
  if [ -n "${2:-}" ] && [ -s "$2" ]; then
    echo "with-xvfb.sh: its last messages:" >&2
    tail -n 20 "$2" | sed 's/^/  /' >&2
  fi
  exit "${3:-1}"
}

alive() { kill -0 "$1" 2>/dev/null; }

# Polls until the command succeeds, the process given dies, or the time is up.
wait_for() {
  local pid=$1
  shift
  local end=$((SECONDS + startup_seconds))
  while [ $SECONDS -lt $end ]; do
    "$@" && return 0
    alive "$pid" || return 1
    sleep 0.1
  done
  return 1
}

# Xvfb takes a free display itself and writes its number once it
# accepts connections, so runs started side by side never share a server.
# -noreset: by default the server starts afresh whenever its last client
# leaves, so the probe below (xdpyinfo) closing its connection would make
# it reset just as the window manager connects, which then finds no display.
# ZQM_XVFB_ARGS adds server options, e.g. "-extension GLX" for a display
# without GL.
# shellcheck disable=SC2086
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp ${ZQM_XVFB_ARGS:-} \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display_written() { grep -q '^[0-9][0-9]*$' "$work/display"; }
# Why a process did not come up: it ended, or it is still not ready.
not_up() {
  if alive "$1"; then echo "did not come up within ${startup_seconds} s"; else echo "exited while starting"; fi
}
wait_for "$xvfb_pid" display_written ||
  fail "the X server (Xvfb) $(not_up "$xvfb_pid")" "$work/xvfb.log"
export DISPLAY=":$(cat "$work/display")"
export GDK_BACKEND=x11
export GSETTINGS_BACKEND=memory
export NO_AT_BRIDGE=1
xdpyinfo >/dev/null 2>&1 || fail "the X server (Xvfb) on $DISPLAY does not answer" "$work/xvfb.log"

openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
# The window manager is up once the screen's check window is its own: the
# root names the window, and the window names itself.
wm_running() {
  local id
  id=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -o '0x[0-9a-f]*') || return 1
  xprop -id "$id" -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "$id"
}
wait_for "$wm_pid" wm_running ||
  fail "the window manager (openbox) on $DISPLAY $(not_up "$wm_pid")" "$work/openbox.log"

check_alive() {
  alive "$xvfb_pid" || fail "the X server (Xvfb) on $DISPLAY died $1" "$work/xvfb.log" "$2"
  alive "$wm_pid" && wm_running ||
    fail "the window manager (openbox) on $DISPLAY died $1" "$work/openbox.log" "$2"
}
check_alive "before the command ran" 1

status=0
"$@" || status=$?
# Whatever the command says, what it saw is not to be trusted when the
# server or the window manager went away under it.
check_alive "while the command ran; its results are not to be trusted" "$([ $status -ne 0 ] && echo $status || echo 1)"
exit $status
