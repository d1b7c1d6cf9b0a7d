#!/usr/bin/env bash
# Checks of the Windows build that run Windows programs under Wine beside
# their Linux builds:
#   imports <objdump> <exe...>               every imported DLL is one that every Windows has
#   same-output <zqmtool.exe> <linux zqmtool> <source folder>
#                                            info and export give the Linux tool's bytes
#   render <zqmtool.exe> <linux zqmtool> <source folder>
#                                            render matches the Linux picture (needs an X display for Wine's GL)
#   limits <zqmtool.exe>                     --time-limit ends a run that waits on its input; devices and
#                                            folders are refused with a reason
#   installer <setup.exe> <version>          /S installs, the programs run, the uninstaller leaves nothing
#   viewer <ZQMViewer.exe> <linux ZQMViewer> <source folder>
#                                            both viewers open the sample through their Open dialogs, turn
#                                            it, mirror it and save it: the same OBJ and MTL bytes
#                                            (needs an X display with a window manager)
# Exits 77 (skipped) when the Linux tool to compare with is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
wine=$here/../../scripts/wine-run.sh
check=$1
shift

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/zqm-windows-check.XXXXXX")
cleanup() {
  # A Wine prefix of the check's own is let go of before it is removed.
  if [ -d "$work/prefix" ]; then
    WINEPREFIX=$work/prefix PATH="$PATH:/usr/lib/wine" wineserver -k 2>/dev/null || true
    WINEPREFIX=$work/prefix PATH="$PATH:/usr/lib/wine" wineserver -w 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# What a run gives: its standard output, standard error and exit status, in
# one file.
run_into() {
  local into=$1
  shift
  local status=0
  "$@" >"$into.out" 2>"$into.err" || status=$?
  echo "$status" >"$into.status"
}

same_run() {
  local what=$1
  for part in out err status; do
    cmp -s "$work/linux.$part" "$work/windows.$part" ||
      fail "$what: the $part differs: $(diff "$work/linux.$part" "$work/windows.$part" | head -n 6 | tr '\n' ' ')"
  done
}

same_folders() {
  local what=$1
  diff -r "$work/linux-out" "$work/windows-out" >/dev/null ||
    fail "$what: the files written differ: $(diff -rq "$work/linux-out" "$work/windows-out" | head -n 4 | tr '\n' ' ')"
  [ -n "$(ls -A "$work/linux-out")" ] || [ "$(cat "$work/linux.status")" != 0 ] ||
    fail "$what: nothing was written"
}

case $check in
imports)
  objdump=$1
  shift
  # The system's own DLLs, present on every Windows 10 and 11.
  allowed=" advapi32.dll comctl32.dll comdlg32.dll gdi32.dll glu32.dll imm32.dll kernel32.dll msimg32.dll
    msvcrt.dll ole32.dll oleacc.dll oleaut32.dll opengl32.dll psapi.dll rpcrt4.dll shell32.dll shlwapi.dll
    user32.dll uxtheme.dll version.dll winhttp.dll winmm.dll winspool.drv ws2_32.dll "
  for exe in "$@"; do
    allowed=" $(echo $allowed) "
    dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
    [ -n "$dlls" ] || fail "$exe: no import table found"
    for dll in $dlls; do
      case "$allowed" in
      *" $dll "*) ;;
      *) fail "$exe imports $dll, which Windows does not have of its own" ;;
      esac
    done
    echo "$exe imports: $(echo $dlls)"
  done
  ;;

same-output)
  tool_exe=$1 linux_tool=$2 source=$3
  [ -x "$linux_tool" ] || { echo "no Linux zqmtool at '$linux_tool' to compare with"; exit 77; }
  # Both run in a copy of the sample's folder with the regression files
  # beside it, on the same relative names.
  mkdir -p "$work/run/regression"
  cp -r "$source/samples/cottage.zqm" "$source/samples/ZQMViewer.cfg" "$source/samples/textures" "$work/run/"
  cp "$source/tests/regression/"*.zqm "$work/run/regression/"
  cd "$work/run"
  models=(cottage.zqm regression/*.zqm)
  for model in "${models[@]}"; do
    run_into "$work/linux" "$linux_tool" info "$model"
    run_into "$work/windows" "$wine" "$tool_exe" info "$model"
    same_run "info $model"
    for format in obj glb gltf; do
      rm -rf "$work/linux-out" "$work/windows-out"
      mkdir -p "$work/linux-out" "$work/windows-out"
      run_into "$work/linux" "$linux_tool" export "$model" "$work/linux-out/model.$format"
      run_into "$work/windows" "$wine" "$tool_exe" export "$model" "$work/windows-out/model.$format"
      # The messages name the output, which is in a folder of its own.
      sed -i "s|$work/linux-out|OUT|g" "$work/linux.err"
      sed -i "s|$work/windows-out|OUT|g" "$work/windows.err"
      same_run "export $model to $format"
      same_folders "export $model to $format"
    done
  done
  # Every DDS file of the regression corpus as the sample's brick texture:
  # the Windows decoder must read (or refuse) it as the Linux one does, down
  # to the pixels that the GLB carries.
  textures=0
  for dds in "$source/tests/regression/"*.dds; do
    rm -rf "$work/run/dds" && mkdir "$work/run/dds"
    cp "$dds" "$work/run/dds/bricks.dds"
    cp "$source/samples/textures/roof_tiles.dds" "$work/run/dds/"
    name=$(basename "$dds")
    run_into "$work/linux" "$linux_tool" info cottage.zqm --prefix dds/
    run_into "$work/windows" "$wine" "$tool_exe" info cottage.zqm --prefix dds/
    same_run "info with $name"
    rm -rf "$work/linux-out" "$work/windows-out"
    mkdir -p "$work/linux-out" "$work/windows-out"
    run_into "$work/linux" "$linux_tool" export cottage.zqm "$work/linux-out/model.glb" --prefix dds/
    run_into "$work/windows" "$wine" "$tool_exe" export cottage.zqm "$work/windows-out/model.glb" --prefix dds/
    sed -i "s|$work/linux-out|OUT|g" "$work/linux.err"
    sed -i "s|$work/windows-out|OUT|g" "$work/windows.err"
    same_run "GLB with $name"
    same_folders "GLB with $name"
    textures=$((textures + 1))
  done
  [ "$textures" -gt 0 ] || fail "no DDS files in the regression corpus"

  # A batch and one JSON array of every model.
  run_into "$work/linux" "$linux_tool" info "${models[@]}"
  run_into "$work/windows" "$wine" "$tool_exe" info "${models[@]}"
  same_run "info of every model"

  # A glTF set saved again and again over itself, in a folder with a
  # Cyrillic name: each save takes the other set of side-file names and
  # removes the old set's, as on Linux.
  rm -rf "$work/linux-out" "$work/windows-out"
  mkdir -p "$work/linux-out/Модели" "$work/windows-out/Модели"
  for save in 1 2 3; do
    run_into "$work/linux" "$linux_tool" export cottage.zqm "$work/linux-out/Модели/дом.gltf"
    run_into "$work/windows" "$wine" "$tool_exe" export cottage.zqm "$work/windows-out/Модели/дом.gltf"
    sed -i "s|$work/linux-out|OUT|g" "$work/linux.err"
    sed -i "s|$work/windows-out|OUT|g" "$work/windows.err"
    same_run "glTF set saved over itself, save $save"
    same_folders "glTF set saved over itself, save $save"
    names=$(cd "$work/windows-out/Модели" && ls | LC_ALL=C sort | tr '\n' ' ')
    case $save in
    2) expected="дом-2.bin дом-2_material0.png дом-2_material1.png дом.gltf " ;;
    *) expected="дом.bin дом.gltf дом_material0.png дом_material1.png " ;;
    esac
    [ "$names" = "$expected" ] || fail "glTF set saved over itself, save $save: the folder holds $names"
  done

  # Standard input and standard output: the model read from -, the GLB
  # written to -.
  run_into "$work/linux" "$linux_tool" export - - <cottage.zqm
  run_into "$work/windows" "$wine" "$tool_exe" export - - <cottage.zqm
  same_run "export from standard input to standard output"
  [ -s "$work/windows.out" ] || fail "export to standard output wrote nothing"
  echo "same output on ${#models[@]} models (info, OBJ with MTL, GLB, glTF), $textures DDS files (info, GLB)," \
    "a glTF set saved over itself and a GLB from standard input to standard output"
  ;;

render)
  tool_exe=$1 linux_tool=$2 source=$3
  [ -x "$linux_tool" ] || { echo "no Linux zqmtool at '$linux_tool' to compare with"; exit 77; }
  cd "$source/samples"
  for view in "--yaw 30 --pitch 15" "--fit --yaw -60" "--no-shading --yaw 200 --pitch -20"; do
    # shellcheck disable=SC2086
    "$linux_tool" render cottage.zqm "$work/linux.png" --size 256 $view
    # shellcheck disable=SC2086
    "$wine" "$tool_exe" render cottage.zqm "$work/windows.png" --size 256 $view ||
      fail "render $view: zqmtool.exe failed"
    # Both draw with Mesa's software rasteriser; a channel may differ by a
    # level or two where the drivers round differently, and no more than
    # one pixel in a hundred may differ by more.
    differing=$(compare -metric AE -fuzz 1% "$work/linux.png" "$work/windows.png" null: 2>&1 || true)
    [[ "$differing" =~ ^[0-9]+$ ]] || fail "render $view: cannot compare the pictures: $differing"
    [ "$differing" -le 655 ] || {
      cp "$work/windows.png" "${TMPDIR:-/tmp}/zqm-windows-render.png"
      fail "render $view: $differing of 65536 pixels differ (the picture: ${TMPDIR:-/tmp}/zqm-windows-render.png)"
    }
    echo "render $view: $differing of 65536 pixels differ by more than 1%"
  done
  ;;

limits)
  tool_exe=$1
  # Standard input that never ends: the run waits on it until the limit.
  mkfifo "$work/input"
  sleep 120 >"$work/input" &
  writer=$!
  started=$(date +%s%N)
  run_into "$work/windows" timeout 60 "$wine" "$tool_exe" info - --time-limit 2 <"$work/input"
  waited_ms=$((($(date +%s%N) - started) / 1000000))
  kill "$writer" 2>/dev/null || true
  # The limit ends the run once it has run out, never before.
  [ "$waited_ms" -ge 2000 ] || fail "--time-limit 2: the run ended after $waited_ms ms"
  [ "$(cat "$work/windows.status")" = 1 ] || fail "--time-limit: exit status $(cat "$work/windows.status"), not 1"
  grep -qx 'zqmtool: time limit of 2 s exceeded' "$work/windows.err" ||
    fail "--time-limit: no message, standard error was: $(cat "$work/windows.err")"
  for refused in "CON:not a regular file" "NUL:not a regular file" ".:Is a directory"; do
    name=${refused%%:*} reason=${refused#*:}
    run_into "$work/windows" timeout 60 "$wine" "$tool_exe" info "$name"
    [ "$(cat "$work/windows.status")" = 1 ] || fail "info $name: exit status $(cat "$work/windows.status")"
    grep -qxF "zqmtool: cannot open $name: $reason" "$work/windows.err" ||
      fail "info $name: $(cat "$work/windows.err")"
  done
  echo "the time limit ends a waiting run; CON, NUL and a folder are refused"
  ;;

installer)
  setup=$1 version=$2
  [ -f "$setup" ] || { echo "no installer at '$setup' (made by scripts/build-windows.sh)"; exit 77; }
  # A Wine prefix of its own, so the check sees only what this installer did.
  export ZQM_WINEPREFIX=$work/prefix
  "$wine" cmd /c exit 0
  prefix=$ZQM_WINEPREFIX
  before=$work/before.txt
  (cd "$prefix" && find drive_c -path 'drive_c/users/*/Temp' -prune -o -print | sort) >"$before"
  "$wine" reg export 'HKCU\Software' "$work/before.reg" /y >/dev/null
  # /D= takes the rest of the command line, spaces and all, unquoted, as
  # typed at a console: the installer is started the same way here.
  cp "$setup" "$prefix/drive_c/setup.exe"
  "$wine" cmd /c 'C:\setup.exe /S /D=C:\ZQM Viewer Test'
  rm "$prefix/drive_c/setup.exe"
  installed="$prefix/drive_c/ZQM Viewer Test"
  for file in ZQMViewer.exe zqmtool.exe LICENSE.txt README.md uninstall.exe sample/cottage.zqm sample/ZQMViewer.cfg; do
    [ -f "$installed/$file" ] || fail "the installer did not install $file"
  done
  ls "$installed/sample/textures/"*.dds >/dev/null || fail "the installer did not install the textures"
  find "$prefix/drive_c/users" -name 'ZQM Viewer.lnk' | grep -q . || fail "no Start-menu entry"
  "$wine" reg query 'HKCU\Software\Classes\.zqm' /ve | grep -q ZQMViewer.Model || fail ".zqm is not registered"
  "$wine" reg query 'HKCU\Software\Classes\ZQMViewer.Model\DefaultIcon' /ve | grep -q 'ZQMViewer.exe,0' ||
    fail ".zqm has not the program's icon"
  ! "$wine" reg query 'HKCU\Software\Classes\ZQMViewer.Model\shell' >/dev/null 2>&1 || fail ".zqm has a verb"
  "$wine" reg query 'HKCU\Environment' /v Path | grep -qi 'ZQM Viewer Test' || fail "zqmtool's folder is not on the PATH"
  # The installed tool runs, from the PATH, on the installed sample.
  (cd "$installed/sample" && "$wine" cmd /c 'zqmtool info cottage.zqm' >"$work/info.json") ||
    fail "the installed zqmtool does not run: $(cat "$work/info.json")"
  grep -q '"meshes"' "$work/info.json" || fail "the installed zqmtool gave no model: $(head -c 300 "$work/info.json")"
  "$wine" "$installed/zqmtool.exe" --help | grep -q zqmtool || fail "the installed zqmtool has no help"

  # The uninstaller runs a copy of itself from the temporary folder and
  # returns at once; the check waits for it to finish.
  "$wine" "$installed/uninstall.exe" /S
  for _ in $(seq 600); do
    [ -e "$installed" ] || break
    sleep 0.1
  done
  [ ! -e "$installed" ] || fail "the uninstaller left: $(cd "$installed" && find . | head)"
  "$here/../../scripts/wine-run.sh" wineboot --end-session >/dev/null 2>&1 || true
  WINEPREFIX=$prefix /usr/lib/wine/wineserver -w || true
  after=$work/after.txt
  (cd "$prefix" && find drive_c -path 'drive_c/users/*/Temp' -prune -o -print | sort) >"$after"
  left=$(comm -13 "$before" "$after")
  [ -z "$left" ] || fail "the uninstaller left files behind: $left"
  "$wine" reg export 'HKCU\Software' "$work/after.reg" /y >/dev/null
  for key in '.zqm' 'ZQMViewer.Model' 'Uninstall\ZQMViewer'; do
    ! iconv -f UTF-16LE -t UTF-8 "$work/after.reg" | grep -qF "$key]" || fail "the uninstaller left the key $key"
  done
  ! "$wine" reg query 'HKCU\Environment' /v Path 2>/dev/null | grep -qi 'ZQM Viewer Test' ||
    fail "the uninstaller left zqmtool's folder on the PATH"
  echo "installed $version silently, ran the installed zqmtool, uninstalled without a trace"
  ;;

viewer)
  viewer_exe=$1 linux_viewer=$2 source=$3
  [ -x "$linux_viewer" ] || { echo "no Linux ZQMViewer at '$linux_viewer' to compare with"; exit 77; }
  # A Wine prefix of the check's own: its desktop process belongs to this
  # X display.
  export ZQM_WINEPREFIX=$work/prefix
  for side in linux windows; do
    mkdir -p "$work/$side"
    cp -r "$source/samples/cottage.zqm" "$source/samples/ZQMViewer.cfg" "$source/samples/textures" "$work/$side/"
  done
  shots=${TMPDIR:-/tmp}/zqm-windows-viewer-shots
  rm -rf "$shots"
  "$here/drive-viewer.sh" gtk "$work/linux" "$shots/linux" "$linux_viewer"
  "$here/drive-viewer.sh" wine "$work/windows" "$shots/windows" "$wine" "$viewer_exe"
  for file in saved.obj zqmmodel.mtl; do
    cmp "$work/linux/$file" "$work/windows/$file" ||
      fail "the Windows viewer's $file differs from the Linux one's: $(diff "$work/linux/$file" "$work/windows/$file" | head -n 4 | tr '\n' ' ')"
  done
  echo "the Windows viewer saved the Linux viewer's bytes (the frames are in $shots)"
  ;;

*)
  fail "unknown check $check"
  ;;
esac
