#!/usr/bin/env bash
# A user opens a document whose canvas is damaged: one "Sorry, Vellumin was unable to
# load the .art file" box, nothing else, and the program goes on. Opened through
# File > Open over unsaved strokes, the strokes stay on the canvas, to be saved.
source "$(dirname "$0")/common.sh"
DAMAGED=$(cd "$(dirname "$0")/../fixtures/bad" && pwd)/damaged-blob.art
mkdir -p "$WORK/documents"

# Boxes the program has open, by caption.
boxes_named() { xdotool search --name "^$1\$" 2>/dev/null | wc -l; }
only_the_warning() {
  sleep 2
  [ "$(boxes_named Warning)" -eq 1 ] || fail "$(boxes_named Warning) warning boxes, not one"
  [ "$(boxes_named 'Error Message')" -eq 0 ] || fail "the failed open also showed the fatal error box"
  [ "$(boxes_named 'Save Canvas As')" -eq 0 ] || fail "the failed open offered a rescue save"
}

# At start-up: the warning, then a new canvas.
start_program "$DAMAGED"
box=$(wait_for_window "Warning") || fail "no warning for the damaged document"
only_the_warning
xdotool windowfocus --sync "$box" key Return
window=$(wait_for_window "Vellumin-Free - Untitled") || fail "no new canvas after the warning"
sleep 1
kill -0 "$APP_PID" || fail "the program ended after the warning"

# Through File > Open over an unsaved stroke: the stroke stays.
xdotool windowfocus --sync "$window"
drag "$window" 220 300 580 300
sleep 0.5
[ "$(darkest_in "$window" 200 280 400 40)" -lt 160 ] || fail "no stroke after the drag"
xdotool key ctrl+o
question=$(wait_for_window "Save Changes") || fail "Ctrl+O did not ask about the unsaved stroke"
xdotool windowfocus --sync "$question" key n
dialog=$(wait_for_window "Open Canvas") || fail "no open dialog"
sleep 0.5
xdotool windowfocus --sync "$dialog"
xdotool type --delay 5 "$DAMAGED"
xdotool key Return
box=$(wait_for_window "Warning") || fail "no warning for the damaged document opened from the menu"
only_the_warning
xdotool windowfocus --sync "$box" key Return
sleep 1
kill -0 "$APP_PID" || fail "the program ended after the warning"
[ "$(darkest_in "$window" 200 280 400 40)" -lt 160 ] || fail "the failed open threw the stroke away"

# It still answers the window manager (and a terminal's kill) as usual.
kill -TERM "$APP_PID"
wait_for_exit || fail "SIGTERM did not end the program"
echo "PASS"
