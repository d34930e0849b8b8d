#!/usr/bin/env bash
# The colour picker on the real window: a PNG with a yellow circle is imported, I and a
# click on the yellow take its colour, and the next stroke is yellow; picking the white
# paper makes the next stroke white. Screenshots are kept in $VELLUMIN_SHOTS when that
# is set.
source "$(dirname "$0")/common.sh"

# The interface is hidden so its panels leave the canvas to the image and the strokes.
cat >"$WORK/script.txt" <<'EOF'
menuToggleToolPanel
EOF
export VELLUMIN_STARTUP_SCRIPT=$WORK/script.txt
convert -size 240x240 xc:white -fill '#ffff00' -draw "circle 120,120 120,20" "$WORK/circle.png"

shot() {
  sleep 0.6
  import -window "$window" "$WORK/$1.png"
  if [ -n "${VELLUMIN_SHOTS:-}" ]; then mkdir -p "$VELLUMIN_SHOTS" && cp "$WORK/$1.png" "$VELLUMIN_SHOTS/"; fi
}
# The lowest value (0-255) of one channel (R, G or B) in the w x h box at (x, y).
lowest() {
  convert "$WORK/$1.png" -crop "$5x$6+$3+$4" +repage -channel "$2" -separate -format "%[fx:int(255*minima)]" info:
}

open_program_window "Vellumin-Free - Untitled"
centre_x=$((width / 2))
centre_y=$((strip + (height - strip) / 2))  # the canvas centre, where the import lands
xdotool mousemove --window "$window" 100 $((strip + 60))
xdotool key 0  # full opacity

xdotool key ctrl+i
dialog=$(wait_for_window "Open Image") || fail "no 'Open Image' dialog"
sleep 0.5
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool type --delay 20 "$WORK/circle.png"
xdotool key Return
sleep 1
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool mousemove --window "$window" 40 $((height - 40)) click 1  # placed
shot imported
[ "$(pixel_of "$window" $centre_x $centre_y)" = "255,255,0" ] || fail "the yellow circle is not in the middle"

# Pick the yellow, then a stroke along the top of the canvas, away from the image.
stroke_y=$((strip + 60))
xdotool key i
xdotool mousemove --window "$window" $centre_x $centre_y click 1
sleep 0.3
xdotool key b
drag "$window" 100 $stroke_y 400 $stroke_y 20
shot yellow
box="100 $((stroke_y - 30)) 300 60"
blue=$(lowest yellow B $box)
red=$(lowest yellow R $box)
green=$(lowest yellow G $box)
[ "$blue" -lt 100 ] || fail "no yellow stroke after picking the yellow (lowest blue $blue)"
[ "$red" -gt 230 ] && [ "$green" -gt 230 ] || fail "the stroke is not yellow (lowest red $red, green $green)"

# Pick the white paper: the next stroke is white on white.
xdotool key i
xdotool mousemove --window "$window" 200 $((height - 60)) click 1
sleep 0.3
xdotool key b
drag "$window" 100 $((stroke_y + 100)) 400 $((stroke_y + 100)) 20
shot white
for channel in R G B; do
  level=$(lowest white $channel 100 $((stroke_y + 70)) 300 60)
  [ "$level" -gt 245 ] || fail "picking the white paper gave a visible stroke (lowest $channel $level)"
done

wm_close "$window"
question=$(wait_for_window "Save Changes") || fail "no 'Save Changes' question"
xdotool key --window "$question" n
wait_for_exit || fail "the program did not end after No"
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE"
echo "PASS"
