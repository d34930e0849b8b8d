#!/usr/bin/env bash
# Where the real file dialogs start, with the program started from another folder:
# Import Image in the user's pictures, Open Canvas in the user's documents, then
# Import Image in the opened document's folder; Save on a new drawing offers
# "Untitled.art" in the documents. Each dialog is answered with a bare file name (or
# just Return), which only works when the dialog starts in the right folder.
source "$(dirname "$0")/common.sh"
export XDG_PICTURES_DIR=$WORK/pictures
mkdir -p "$XDG_DOCUMENTS_DIR" "$XDG_PICTURES_DIR" "$WORK/elsewhere"
convert -size 120x80 xc:'#ffff00' "$XDG_PICTURES_DIR/yellow.png"
convert -size 120x80 xc:'#00c0ff' "$XDG_DOCUMENTS_DIR/beside.png"
# The program's own folder holds files of the same names: a dialog that starts there
# picks the wrong ones.
convert -size 120x80 xc:'#ff0000' "$WORK/elsewhere/yellow.png"
cp "$XDG_DOCUMENTS_DIR/beside.png" "$WORK/elsewhere/"
PROGRAM=$(realpath "$PROGRAM") TOOLS=$(realpath "$TOOLS")
cd "$WORK/elsewhere"

# Types a bare name (nothing for just Return) into the dialog that `keys` opens.
answer_dialog() {
  local keys=$1 title=$2 name=$3 dialog
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool key "$keys"
  dialog=$(wait_for_window "$title") || fail "$keys showed no '$title' dialog"
  sleep 0.5
  xdotool windowfocus --sync "$dialog" 2>/dev/null || true
  [ -n "$name" ] && xdotool type --delay 20 "$name"
  xdotool key Return
  sleep 1
}
middle() { pixel_of "$window" $((width / 2)) $((strip + (height - strip) / 2)); }
# Waits up to 5 s for the middle of the canvas to show `colour`.
middle_shows() {
  for _ in $(seq 1 25); do
    [ "$(middle)" = "$1" ] && return 0
    sleep 0.2
  done
  return 1
}
quit_without_saving() {
  wm_close "$window"
  local question
  question=$(wait_for_window "Save Changes") || fail "no 'Save Changes' question"
  xdotool key --window "$question" n
  wait_for_exit || fail "the program did not end"
}

# A new drawing: Import Image starts in the pictures.
open_program_window "Vellumin-Free - Untitled"
answer_dialog ctrl+i "Open Image" yellow.png
middle_shows "255,255,0" || fail "Import Image did not start in the pictures folder (middle $(middle))"
quit_without_saving

# A saved document in the documents folder: Open Canvas starts in the documents, and
# Import Image then in the document's folder.
open_program_window "Vellumin-Free - Untitled"
xdotool mousemove --window "$window" 300 300 click 1
sleep 0.3
answer_dialog ctrl+s "Save Canvas As" ""
for _ in $(seq 1 50); do [ -s "$XDG_DOCUMENTS_DIR/Untitled.art" ] && break; sleep 0.1; done
[ -s "$XDG_DOCUMENTS_DIR/Untitled.art" ] || fail "Save did not offer Untitled.art in the documents folder"
[ -e "$WORK/elsewhere/Untitled.art" ] && fail "Save wrote into the program's folder"
mv "$XDG_DOCUMENTS_DIR/Untitled.art" "$XDG_DOCUMENTS_DIR/kept.art"
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key ctrl+q
wait_for_exit || fail "Ctrl+Q did not end the program"

open_program_window "Vellumin-Free - Untitled"
answer_dialog ctrl+o "Open Canvas" kept.art
wait_for_window "Vellumin-Free - kept.art" >/dev/null || fail "Open Canvas did not start in the documents folder"
answer_dialog ctrl+i "Open Image" beside.png
middle_shows "0,192,255" || fail "Import Image did not start in the document's folder (middle $(middle))"
quit_without_saving
echo "PASS"
