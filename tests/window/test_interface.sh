#!/usr/bin/env bash
# The interface drawn over the canvas, on the real window: the panels in the light and
# the dark theme (screenshots kept in test-artifacts/window), a toolbar button lit by
# hovering (with the arrow over the panel), a panel dragged by its handle stopping at the window's edges, a drag that
# starts on a panel drawing nothing, the marquee's size read-out while it is dragged,
# and Tab hiding and showing the whole interface.
source "$(dirname "$0")/common.sh"
ARTIFACTS=$TOOLS/../test-artifacts/window
mkdir -p "$ARTIFACTS"

cat >"$WORK/script.txt" <<'SCRIPT'
bind M hotkeyMarquee
bind G interface.theme
menuGUILayers
SCRIPT
export VELLUMIN_STARTUP_SCRIPT=$WORK/script.txt

shot() { sleep 0.5; import -window "$window" "$WORK/$1.png"; }
keep() { cp "$WORK/$1.png" "$ARTIFACTS/$2"; }
colour_at() { convert "$WORK/$1.png" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:; }
white_at() { [ "$(colour_at "$@")" = "255,255,255" ]; }
cursor() { sleep 0.3; "$TOOLS/cursor_probe" | cut -d' ' -f1-3; }
darkest() { convert "$WORK/$1.png" -crop "$4x$5+$2+$3" +repage -colorspace gray -format "%[fx:int(255*minima)]" info:; }

start_program
window=$(wait_for_window "Vellumin-Free - Untitled") || fail "no window"
sleep 1
xdotool windowfocus --sync "$window" 2>/dev/null || true
W=$(xwininfo -id "$window" | awk '/Width:/ {print $2}')
H=$(xwininfo -id "$window" | awk '/Height:/ {print $2}')
import -window "$window" "$WORK/start.png"
strip=$(strip_height "$WORK/start.png" "$W")
[ -n "$strip" ] || fail "no canvas below the strip"
xdotool mousemove --window "$window" $((W / 2)) $((H / 2))

# ---- the panels in both themes ----------------------------------------------------------
shot light
keep light hud-light.png
white_at light 10 $((strip + 60)) && fail "no colour panel at the top left"
white_at light $((W - 10)) $((strip + 60)) && fail "no toolbar at the top right"
white_at light 10 $((H - 40)) && fail "no brush panel at the bottom left"
white_at light $((W - 10)) $((H - 40)) || fail "the hidden layers panel is drawn"
light_panel=$(colour_at light $((W - 24)) $((strip + 200)))
xdotool key g
shot dark
keep dark hud-dark.png
dark_panel=$(colour_at dark $((W - 24)) $((strip + 200)))
[ "${dark_panel%%,*}" -lt 80 ] && [ "${light_panel%%,*}" -gt 200 ] ||
  fail "the toolbar is $light_panel in the light theme and $dark_panel in the dark one"
white_at dark $((W / 2)) $((H / 2)) || fail "the dark theme darkened the canvas"
xdotool key g
shot light-again
[ "$(colour_at light-again $((W - 24)) $((strip + 200)))" = "$light_panel" ] || fail "the light theme did not come back"

# ---- hovering lights the toolbar's first button -------------------------------------------
# Toolbar: 48 wide, 6 of frame, a 14-pixel header, then 30-pixel buttons.
button_y=$((strip + 6 + 14 + 15))
probe_x=$((W - 24 - 13))
before=$(colour_at light-again "$probe_x" "$button_y")
canvas_cursor=$(cursor)
xdotool mousemove --window "$window" $((W - 24)) "$button_y"
shot hover
after=$(colour_at hover "$probe_x" "$button_y")
[ "$before" != "$after" ] || fail "hovering left the button as it was ($before)"
panel_cursor=$(cursor)
[ "$panel_cursor" != "$canvas_cursor" ] || fail "the panel shows the tool's cursor ($canvas_cursor)"
xdotool mousemove --window "$window" $((W / 2)) $((H / 2))
shot unhover
[ "$(colour_at unhover "$probe_x" "$button_y")" = "$before" ] || fail "leaving the button kept its hover state"
[ "$(cursor)" = "$canvas_cursor" ] || fail "the canvas did not get the tool's cursor back"

# ---- dragging the colour panel by its handle stops at the window's edges ------------------
# Colour panel (mini, swatches hidden): 174 x 166 at the top left; its handle runs along the
# top, inside the frame.
panel_w=174; panel_h=166
grab_x=60; grab_y=$((strip + 13))
drag "$window" "$grab_x" "$grab_y" $((W + 400)) $((H + 400)) 20
shot dragged-corner
keep dragged-corner drag-bottom-right.png
white_at dragged-corner $((W - $panel_w + 4)) $((H - 60)) && fail "the panel is not flush with the right edge"
white_at dragged-corner $((W - $panel_w - 4)) $((H - 60)) || fail "the panel went past the right edge"
white_at dragged-corner $((W - 100)) $((H - 2)) && fail "the panel is not flush with the bottom"
white_at dragged-corner $((W - 100)) $((H - $panel_h - 4)) || fail "the panel went past the bottom"
white_at dragged-corner 10 $((strip + 60)) || fail "the panel left a copy behind"
# Past the window's top-left corner: to the screen's corner (xdotool takes no negative
# window coordinates).
eval "$(xdotool getwindowgeometry --shell "$window")"
from_x=$((X + W - $panel_w + grab_x)); from_y=$((Y + H - $panel_h + 13))
xdotool mousemove "$from_x" "$from_y" mousedown 1
for i in $(seq 1 20); do
  xdotool mousemove $((from_x - from_x * i / 20)) $((from_y - from_y * i / 20))
  sleep 0.01
done
xdotool mouseup 1
shot dragged-back
white_at dragged-back 4 $((strip + 60)) && fail "the panel is not back at the left edge"
white_at dragged-back $(($panel_w + 4)) $((strip + 60)) || fail "the panel went past the left edge"
white_at dragged-back 60 $((strip + 2)) && fail "the panel went under the menu strip"

# ---- a drag from a panel onto the canvas draws nothing; one on the canvas does -----------
xdotool key 0  # full opacity
drag "$window" 40 $((H - 150)) 420 $((H - 150)) 15
drag "$window" 300 $((strip + 260)) 500 $((strip + 260)) 15
shot strokes
keep strokes strokes.png
[ "$(darkest strokes 150 $((H - 160)) 250 20)" -gt 240 ] || fail "a drag that began on a panel drew a stroke"
[ "$(darkest strokes 320 $((strip + 250)) 160 20)" -lt 120 ] || fail "a drag on the canvas drew nothing"

# ---- the marquee shows its size while it is dragged ---------------------------------------
xdotool key m
sleep 0.2
x1=420; y1=$((strip + 300)); x2=620; y2=$((strip + 380))
xdotool mousemove --window "$window" "$x1" "$y1" mousedown 1
for i in $(seq 1 10); do
  xdotool mousemove --window "$window" $((x1 + (x2 - x1) * i / 10)) $((y1 + (y2 - y1) * i / 10))
  sleep 0.02
done
shot marquee
keep marquee marquee-size.png
[ "$(darkest marquee $((x2 + 8)) "$y2" 70 16)" -lt 80 ] || fail "no size read-out beside the dragged marquee"
xdotool mouseup 1
shot marquee-released
[ "$(darkest marquee-released $((x2 + 8)) "$y2" 70 16)" -gt 200 ] || fail "the size read-out stayed after the release"

# ---- Tab hides the interface and shows it again -------------------------------------------
xdotool key Tab
shot hidden
white_at hidden $((W - 24)) $((strip + 200)) || fail "Tab left the toolbar drawn"
white_at hidden 10 $((H - 40)) || fail "Tab left the brush panel drawn"
xdotool key Tab
shot shown
white_at shown $((W - 24)) $((strip + 200)) && fail "a second Tab did not bring the toolbar back"

wm_close "$window"
dialog=$(wait_for_window "Save Changes") || fail "no 'Save Changes' question after drawing"
xdotool key --window "$dialog" n
wait_for_exit || fail "the program did not end after No"
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE"
echo "PASS"
