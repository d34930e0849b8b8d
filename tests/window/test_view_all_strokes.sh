#!/usr/bin/env bash
# Edit > View All Strokes (Shift+Ctrl+R) on the real window: a tall and a wide stroke
# end up whole inside the canvas area below the menu strip, clear of every edge, and
# filling most of it. Screenshots are kept in $VELLUMIN_SHOTS when that is set.
source "$(dirname "$0")/common.sh"

# The interface is hidden so that only strokes darken the canvas.
cat >"$WORK/script.txt" <<'EOF2'
menuToggleToolPanel
EOF2
export VELLUMIN_STARTUP_SCRIPT=$WORK/script.txt

open_program_window "Vellumin-Free - Untitled"
[ -n "$strip" ] && [ "$strip" -gt 0 ] || fail "no menu strip"
xdotool mousemove --window "$window" 400 300
xdotool key 0  # full opacity
drag "$window" 300 $((strip + 230)) 500 $((strip + 230)) 20
drag "$window" 400 $((strip + 180)) 400 $((strip + 380)) 20
sleep 0.3
xdotool key ctrl+shift+r
sleep 1
import -window "$window" "$WORK/fitted.png"
if [ -n "${VELLUMIN_SHOTS:-}" ]; then mkdir -p "$VELLUMIN_SHOTS" && cp "$WORK/fitted.png" "$VELLUMIN_SHOTS/"; fi

# The darkest grey (0-255) in the w x h box at (x, y) of the screenshot.
darkest() { convert "$WORK/fitted.png" -crop "$3x$4+$1+$2" +repage -colorspace gray -format "%[fx:int(255*minima)]" info:; }
canvas_height=$((height - strip))
band=$((canvas_height / 50))  # a margin all round: 2 % of the height clear of ink
[ "$(darkest 0 "$strip" "$width" "$band")" -gt 240 ] || fail "ink against the strip"
[ "$(darkest 0 $((height - band)) "$width" "$band")" -gt 240 ] || fail "ink against the bottom edge"
[ "$(darkest 0 "$strip" "$band" "$canvas_height")" -gt 240 ] || fail "ink against the left edge"
[ "$(darkest $((width - band)) "$strip" "$band" "$canvas_height")" -gt 240 ] || fail "ink against the right edge"
# The tall stroke fills most of the height: ink in the top and the bottom fifth.
fifth=$((canvas_height / 5))
[ "$(darkest 0 "$strip" "$width" "$fifth")" -lt 110 ] || fail "the strokes do not reach the top fifth"
[ "$(darkest 0 $((height - fifth)) "$width" "$fifth")" -lt 110 ] || fail "the strokes do not reach the bottom fifth"

wm_close "$window"
question=$(wait_for_window "Save Changes") || fail "no 'Save Changes' question"
xdotool key --window "$question" n
wait_for_exit || fail "the program did not end after No"
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE"
echo "PASS"
