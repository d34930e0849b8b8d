#!/usr/bin/env bash
# Export on the real window: two strokes, Ctrl+E, the options dialog set to PNG at
# 300 dpi with the keyboard, Next, the path typed into the save dialog; the file
# appears at the canvas's size with its resolution and the strokes where the window
# shows them. Screenshots are kept in $VELLUMIN_SHOTS when that is set.
source "$(dirname "$0")/common.sh"

shot() {
  sleep 0.4
  import -window "$1" "$WORK/$2.png"
  if [ -n "${VELLUMIN_SHOTS:-}" ]; then mkdir -p "$VELLUMIN_SHOTS" && cp "$WORK/$2.png" "$VELLUMIN_SHOTS/"; fi
}
# Darkest grey (0-255) in a w x h box at (x, y) of an image file.
darkest() { convert "$1" -crop "$4x$5+$2+$3" +repage -colorspace gray -format "%[fx:int(255*minima)]" info:; }

# The canvas lies below the menu strip: the first white row in the middle column
# (the interface's panels sit at the corners).
open_program_window "Vellumin-Free - Untitled"
xdotool mousemove --window "$window" 400 400
xdotool key 0  # full opacity
drag "$window" 150 200 450 200 20
sleep 0.2
drag "$window" 200 350 500 420 20
sleep 0.3
shot "$window" strokes

xdotool key ctrl+e
dialog=$(wait_for_window "Dialog") || fail "no export options dialog after Ctrl+E"
sleep 0.5
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
shot "$dialog" options
# From the area combo: width, its unit, height, its unit, then the resolution.
xdotool key --delay 80 Tab Tab Tab Tab Tab ctrl+a
xdotool type --delay 40 "300"
shot "$dialog" options300
xdotool key Return

save=$(wait_for_window "Export Image") || fail "no save dialog after Next"
sleep 0.5
xdotool windowfocus --sync "$save" 2>/dev/null || true
shot "$save" save
xdotool key ctrl+a
xdotool type --delay 20 "$WORK/drawing.png"
xdotool key Return

for _ in $(seq 1 100); do
  [ -f "$WORK/drawing.png" ] && break
  sleep 0.2
done
[ -f "$WORK/drawing.png" ] || fail "no exported file"
sleep 1
ls "$WORK" | grep -q saving && fail "a temporary file was left beside the export"
pngcheck -v "$WORK/drawing.png" | grep -q "11811x11811 pixels/meter (300 dpi)" || fail "the file is not at 300 dpi"
size=$(identify -format '%w %h' "$WORK/drawing.png")
[ "$size" = "$width $((height - strip))" ] || fail "the file is $size, the canvas ${width} x $((height - strip))"
if [ -n "${VELLUMIN_SHOTS:-}" ]; then cp "$WORK/drawing.png" "$VELLUMIN_SHOTS/exported.png"; fi
# The strokes where the window showed them (window rows less the strip).
[ "$(darkest "$WORK/drawing.png" 290 $((200 - strip - 10)) 20 20)" -lt 110 ] || fail "the first stroke is not in the file"
[ "$(darkest "$WORK/drawing.png" 340 $((385 - strip - 10)) 20 20)" -lt 110 ] || fail "the second stroke is not in the file"
[ "$(darkest "$WORK/drawing.png" 300 $((300 - strip - 10)) 20 20)" -gt 240 ] || fail "ink where nothing was drawn"
# And the window still shows the same canvas.
shot "$window" after
[ "$(darkest "$WORK/after.png" 290 190 20 20)" -lt 110 ] || fail "the window lost its strokes after the export"

wm_close "$window"
question=$(wait_for_window "Save Changes") || fail "no 'Save Changes' question"
xdotool key --window "$question" n
wait_for_exit || fail "the program did not end after No"
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE"
echo "PASS"
