#!/usr/bin/env bash
# The installed program as a desktop user meets it: started from a launcher symlink in
# another folder and by name through PATH, it finds its resources in share/vellumin;
# a drawing it saves is known to the desktop as a Vellumin document by its magic
# bytes (both blob formats, with or without the .art name), the launcher is the
# document type's default program, and opening the document as a file manager does
# starts Vellumin with it.
# usage: test_installed_program.sh <build folder> <test tool folder>
BUILD=$(cd "$1" && pwd)
TOOL_FOLDER=$(cd "$2" && pwd)
source "$(dirname "$0")/install_common.sh"
source "$(dirname "$0")/../window/common.sh" "$BUILD/bin/vellumin" "$TOOL_FOLDER"
ROOT=$WORK/root
PREFIX=$ROOT/usr
install_into "$BUILD" "$ROOT"
RESOURCES=$PREFIX/share/vellumin
mkdir -p "$WORK/launchers" "$WORK/elsewhere" "$WORK/documents"
ln -s "$PREFIX/bin/vellumin" "$WORK/launchers/draw"
cd "$WORK/elsewhere"

# The program reads the staged bundle (Qt maps it), and showed no warning such as
# "Could not read paper file".
check_started_from_stage() {
  grep -qF "$RESOURCES/VelluminResources.rcc" "/proc/$APP_PID/maps" ||
    fail "the program did not load $RESOURCES/VelluminResources.rcc"
  ! xdotool search --name '^(Warning|Error Message)$' >/dev/null 2>&1 || fail "the program showed a warning at start"
}

# [SECTION] From a symlink in another folder: draw, save
PROGRAM=$WORK/launchers/draw
start_program
window=$(wait_for_window "Vellumin-Free - Untitled") || fail "no window when started through $PROGRAM"
sleep 1
check_started_from_stage
[ "$(xprop -id "$window" WM_CLASS)" = 'WM_CLASS(STRING) = "vellumin", "Vellumin"' ] ||
  fail "the window's class is not the launcher's StartupWMClass: $(xprop -id "$window" WM_CLASS)"
xdotool windowfocus --sync "$window"
drag "$window" 220 300 580 300
sleep 0.5
[ "$(darkest_in "$window" 200 280 400 40)" -lt 160 ] || fail "no stroke after the drag"
DOC=$WORK/documents/sketch.art
xdotool key ctrl+s
dialog=$(wait_for_window "Save Canvas As") || fail "Ctrl+S showed no save dialog"
sleep 0.5
xdotool windowfocus --sync "$dialog"
xdotool type --delay 5 "$DOC"
xdotool key Return
for _ in $(seq 1 100); do [ -s "$DOC" ] && break; sleep 0.1; done
[ -s "$DOC" ] || fail "nothing was saved at $DOC"
wait_for_window "Vellumin-Free - sketch.art" >/dev/null || fail "the title does not name the saved file"
xdotool windowfocus --sync "$window"
xdotool key ctrl+q
wait_for_exit || fail "Ctrl+Q did not end the program"
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE after Ctrl+Q"

# [SECTION] By name through PATH, with the document
export PATH=$WORK/launchers:$PATH
PROGRAM=draw
start_program "$DOC"
window=$(wait_for_window "Vellumin-Free - sketch.art") || fail "'draw sketch.art' through PATH did not open the document"
sleep 1
check_started_from_stage
[ "$(darkest_in "$window" 200 280 400 40)" -lt 160 ] || fail "the reopened document lacks its stroke"
wm_close "$window"
wait_for_exit || fail "no exit after closing"

# [SECTION] The desktop knows the document
# Both blob formats (the installed vellumin-cli converts), and names without ".art" so
# only the magic bytes can tell.
"$PREFIX/bin/vellumin-cli" convert "$DOC" "$WORK/documents/format-1" --format 1 || fail "vellumin-cli convert to format 1"
cp "$DOC" "$WORK/documents/format-0"
magic() { head -c 4 "$1" | od -An -tx1 | tr -d ' '; }
[ "$(magic "$DOC")" = c5b38be9 ] || fail "the saved document starts with $(magic "$DOC")"
[ "$(magic "$WORK/documents/format-1")" = c5b38be7 ] || fail "the format-1 copy starts with $(magic "$WORK/documents/format-1")"
cp "$WORK/shot.png" "$WORK/documents/picture"
export XDG_DATA_HOME=$WORK/data XDG_DATA_DIRS=$PREFIX/share
XDG_DATA_DIRS=$PREFIX/share update-mime-database "$PREFIX/share/mime" || fail "update-mime-database"
update-desktop-database "$PREFIX/share/applications" || fail "update-desktop-database"
# xdg-mime asks GIO on a GNOME desktop, which reads the shared MIME database.
query() { XDG_CURRENT_DESKTOP=GNOME xdg-mime query "$@"; }
for document in "$DOC" "$WORK/documents/format-0" "$WORK/documents/format-1"; do
  type=$(query filetype "$document")
  [ "$type" = "$MIME_TYPE" ] || fail "$(basename "$document") is '$type', not $MIME_TYPE"
done
type=$(query filetype "$WORK/documents/picture")
[ "$type" != "$MIME_TYPE" ] || fail "a PNG without a name is taken for a Vellumin document"
[ "$(query default "$MIME_TYPE")" = "$APP_ID.desktop" ] || fail "the launcher is not the default for $MIME_TYPE"

# [SECTION] Opened as a file manager opens it: the launcher's Exec line, found on PATH
export PATH=$PREFIX/bin:$PATH
gio open "$WORK/documents/format-1" >"$WORK/gio.log" 2>&1 || { cat "$WORK/gio.log" >&2; fail "gio open"; }
# The desktop started it, not this shell: found by its executable, so a failure below
# still ends it (common.sh's cleanup ends APP_PID).
staged_program_pid() {
  local process
  for process in /proc/[0-9]*; do
    [ "$(readlink "$process/exe" 2>/dev/null)" = "$PREFIX/bin/vellumin" ] && { echo "${process#/proc/}"; return 0; }
  done
  return 1
}
for _ in $(seq 1 100); do APP_PID=$(staged_program_pid) && break; sleep 0.1; done
[ -n "$APP_PID" ] || fail "opening the document started no installed Vellumin"
window=$(wait_for_window "Vellumin-Free - format-1") || fail "opening the document did not start Vellumin with it"
sleep 1
check_started_from_stage
wm_close "$window"
for _ in $(seq 1 100); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$APP_PID" 2>/dev/null || fail "the program the desktop opened did not end after closing"
APP_PID=""
echo "PASS"
