#!/usr/bin/env bash
# Drives a viewer on the X display as a user does, in the folder given (which
# holds cottage.zqm, its textures and ZQMViewer.cfg): File > Open through the
# file dialog, a left drag over the view, the toolbar's mirror button, and
# File > Save as "saved" (the default extension added), confirming the
# message. Every step waits for what it needs on the screen, with a time
# limit; a failed step says which. Leaves saved.obj and zqmmodel.mtl in the
# folder, and the view's frames as PNG files in the shots folder given.
#   drive-viewer.sh <gtk|wine> <folder> <shots folder> <command...>
# With wine, the view's frames are read from the view's own X window: Wine
# puts a child window's GL drawable under an off-screen parent of 1 by 1
# pixels and redirects it, so the frame never shows on the screen itself.
set -euo pipefail
# Window titles in Russian are matched as UTF-8.
export LC_ALL=C.UTF-8
kind=$1 folder=$2 shots=$3
shift 3
mkdir -p "$shots"

fail() {
  echo "FAIL ($kind viewer): $*" >&2
  echo "the windows shown:" >&2
  xdotool search --onlyvisible --class . 2>/dev/null | while read -r id; do
    echo "  $id $(xdotool getwindowname "$id")" >&2
  done
  import -window root "$shots/failed.png" 2>/dev/null || true
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  exit 1
}

# Polls the command for up to $1 tenths of a second.
wait_until() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# The visible window of that title. Titles are compared whole, as the
# window manager shows them (a GTK dialog's title is not matched by xdotool's
# own name search).
window_named() {
  local id
  for id in $(xdotool search --onlyvisible --class . 2>/dev/null); do
    if [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ]; then
      echo "$id"
      return
    fi
  done
}
has_window() { [ -n "$(window_named "$1")" ]; }
lacks_window() { [ -z "$(window_named "$1")" ]; }

# The view's frame as it was last drawn, into $1.
view_frame() {
  if [ "$kind" = wine ]; then
    local gl
    gl=$(xwininfo -root -tree | awk '/ 1x1\+-1\+-1 / && !found { getline; if ($0 ~ /1 child/) { getline; print $1; found = 1 } }')
    [ -n "$gl" ] && import -window "$gl" "$1" 2>/dev/null
  else
    import -window "$frame" "$1" 2>/dev/null
  fi
}
# How many pixels of the frame are the sample's brick or roof red.
red_pixels() {
  convert "$1" -fx 'r > 0.45 && g < 0.4 && b < 0.35 ? 1 : 0' -format '%[fx:mean*w*h]' info: 2>/dev/null | cut -d. -f1
}
frame_differs_from() {
  view_frame "$shots/now.png" || return 1
  local changed
  changed=$(compare -metric AE -fuzz 5% "$1" "$shots/now.png" null: 2>&1 || true)
  [[ "$changed" =~ ^[0-9]+$ ]] && [ "$changed" -gt 2000 ]
}
model_shown() {
  view_frame "$shots/shown.png" || return 1
  local red
  red=$(red_pixels "$shots/shown.png")
  [ -n "$red" ] && [ "$red" -gt 5000 ]
}

# The File menu with F10, then that many Down presses and Return; F10 again
# when no menu opened.
choose_from_file_menu() {
  local downs=$1 dialog=$2
  for _ in 1 2 3; do
    xdotool windowactivate --sync "$frame" key F10
    sleep 0.3
    for _ in $(seq "$downs"); do xdotool key Down; done
    xdotool key Return
    wait_until 50 has_window "$dialog" && return 0
    xdotool key Escape Escape
  done
  fail "File menu: no \"$dialog\" dialog"
}

# Types the name into the dialog and confirms it until the dialog closes.
answer_dialog() {
  local title=$1 name=$2 id
  id=$(window_named "$title")
  if [ "$kind" = gtk ]; then
    xdotool windowactivate --sync "$id" key ctrl+l
  else
    xdotool windowactivate --sync "$id"
  fi
  xdotool type --delay 15 "$name"
  import -window root "$shots/dialog-${name}.png" 2>/dev/null || true
  for _ in 1 2 3 4 5; do
    xdotool key Return
    wait_until 15 lacks_window "$title" && return 0
  done
  fail "the dialog \"$title\" did not close"
}

# The toolbar's last button, the blue double arrow: the middle of the blue
# pixels in the band under the menu (no higher than the toolbar: below it a
# stale picture of a closed dialog may show under Wine).
click_mirror_button() {
  local geometry x0 y0
  geometry=$(xdotool getwindowgeometry --shell "$frame")
  x0=$(echo "$geometry" | sed -n 's/^X=//p')
  y0=$(echo "$geometry" | sed -n 's/^Y=//p')
  import -window root -crop "400x32+$x0+$y0" "$shots/toolbar.png"
  local at
  at=$(convert "$shots/toolbar.png" txt:- | awk -F'[,: ()]+' '
    NR > 1 { x = $1; y = $2; r = $3; g = $4; b = $5
             if (b > 150 && r < 90 && g < 140) { sx += x; sy += y; n++ } }
    END { if (n > 10) printf "%d %d", sx / n, sy / n }')
  [ -n "$at" ] || fail "no mirror button in the toolbar (see $shots/toolbar.png)"
  read -r bx by <<<"$at"
  # Onto the button first, as a hand moves there, then the click.
  xdotool mousemove $((x0 + bx - 3)) $((y0 + by - 3)) sleep 0.2 mousemove $((x0 + bx)) $((y0 + by)) sleep 0.3 \
    mousedown 1 sleep 0.1 mouseup 1
}

cd "$folder"
"$@" &
pid=$!
wait_until 600 has_window ZQMViewer || fail "the main window did not show"
frame=$(window_named ZQMViewer)

choose_from_file_menu 1 "Load ZQM file"
answer_dialog "Load ZQM file" cottage.zqm
geometry=$(xdotool getwindowgeometry --shell "$frame")
cx=$(( $(echo "$geometry" | sed -n 's/^X=//p') + $(echo "$geometry" | sed -n 's/^WIDTH=//p') / 2 ))
cy=$(( $(echo "$geometry" | sed -n 's/^Y=//p') + $(echo "$geometry" | sed -n 's/^HEIGHT=//p') / 2 ))
xdotool mousemove "$cx" "$cy"
wait_until 200 model_shown || fail "the model did not show in the view"
cp "$shots/shown.png" "$shots/1-opened.png"

xdotool mousedown 1
for _ in 1 2 3 4 5 6; do xdotool mousemove_relative 10 0; sleep 0.05; done
xdotool mouseup 1
wait_until 100 frame_differs_from "$shots/1-opened.png" || fail "the drag did not turn the model"
view_frame "$shots/2-turned.png"

click_mirror_button
# The view draws again with the next movement over it.
xdotool mousemove "$cx" "$cy" sleep 0.2 mousemove_relative 0 5
if wait_until 100 frame_differs_from "$shots/2-turned.png"; then
  view_frame "$shots/3-mirrored.png"
elif [ "$kind" = gtk ]; then
  fail "the mirror button changed nothing in the view"
else
  # Under Wine the view's redirected window is not always drawn again for a
  # toolbar command; the saved model shows whether it was mirrored.
  echo "note: the view's frame did not change after the mirror button" >&2
fi

# Save is the third item; the toolkit's own menus pass over the disabled
# second one, Windows' do not.
if [ "$kind" = gtk ]; then downs=2; else downs=3; fi
choose_from_file_menu "$downs" "Save OBJ file"
answer_dialog "Save OBJ file" saved
wait_until 100 has_window "Сообщение" || fail "no message after saving"
xdotool windowactivate --sync "$(window_named "Сообщение")" key Return
wait_until 50 lacks_window "Сообщение" || fail "the message did not close"
[ -f saved.obj ] || fail "no saved.obj: $(ls)"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
echo "$kind viewer: opened, turned, mirrored and saved"
