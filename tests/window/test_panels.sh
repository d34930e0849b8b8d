#!/usr/bin/env bash
# The panels as a new user finds them, with the mouse only: a brush preset and a colour
# picked in the brush and colour panels, a stroke drawn in that colour (found in the
# screenshot); the eraser from the toolbar; a layer added in the layers panel, dragged
# below the first and renamed; two pins added and jumped between in the pins page and on
# the pin map; a paper chosen and its strength changed, the canvas changing with them.
# The saved document is read back with vellumin-cli. Screenshots are kept in
# test-artifacts/window (panels-*.png).
source "$(dirname "$0")/common.sh"
ARTIFACTS=$TOOLS/../test-artifacts/window
CLI=$(dirname "$PROGRAM")/vellumin-cli
mkdir -p "$ARTIFACTS" "$WORK/documents"
DOC=$WORK/documents/panels.art

shot() { sleep 0.5; import -window "$window" "$WORK/$1.png"; cp "$WORK/$1.png" "$ARTIFACTS/panels-$1.png"; }
click_at() { xdotool mousemove --window "$window" "$1" "$2" sleep 0.15 click 1; sleep 0.3; }
# Pixels of a w x h box at (x, y) of a shot that are near the colour (r, g, b) (each
# channel within 60 of it).
near_colour() {
  convert "$WORK/$1.png" -crop "$4x$5+$2+$3" +repage \
    -fx "abs(r*255-$6)<60 && abs(g*255-$7)<60 && abs(b*255-$8)<60 ? 1 : 0" \
    -format "%[fx:int(mean*w*h+0.5)]" info:
}
# Lightest minus darkest grey level of a box: how much the paper shows.
spread() {
  convert "$WORK/$1.png" -crop "$4x$5+$2+$3" +repage -colorspace gray -format "%[fx:int(255*(maxima-minima))]" info:
}

start_program
window=$(wait_for_window "Vellumin-Free - Untitled") || fail "no window"
sleep 1
xdotool windowfocus --sync "$window" 2>/dev/null || true
W=$(xwininfo -id "$window" | awk '/Width:/ {print $2}')
H=$(xwininfo -id "$window" | awk '/Height:/ {print $2}')
import -window "$window" "$WORK/start.png"
strip=$(strip_height "$WORK/start.png" "$W")
[ -n "$strip" ] || fail "no canvas below the strip"
shot start

# ---- a brush preset and a colour --------------------------------------------------------
# Brush panel (mini) at the bottom left: 6 of frame, opacity and width buttons (24 each
# with their gaps), then six docked presets of 32 from the top; preset 1 is a black,
# fully opaque 20-pixel marker.
click_at 41 $((H - 202))
# Colour panel (mini) at the top left: the hue slider under the 96-pixel square; a third
# of the way along is green; the square's top right is that hue at full strength.
click_at 60 $((strip + 131))
click_at 167 $((strip + 25))
shot picked
[ "$(near_colour picked 8 $((strip + 142)) 38 16 0 255 0)" -gt 100 ] || fail "the colour panel's preview is not green"

drag "$window" 300 300 600 330 25
shot stroke
green=$(near_colour stroke 300 280 300 70 0 255 0)
[ "$green" -gt 1500 ] || fail "the stroke is not the chosen green ($green pixels)"

# ---- the eraser from the toolbar ------------------------------------------------------------
# Toolbar at the top right: 30-pixel buttons under a 14-pixel header; the eraser is the fifth.
click_at $((W - 24)) $((strip + 155))
drag "$window" 450 250 450 380 20
shot erased
[ "$(near_colour erased 447 290 6 50 0 255 0)" -eq 0 ] || fail "the eraser left green where it passed"
[ "$(near_colour erased 330 280 60 60 0 255 0)" -gt 300 ] || fail "the eraser took the stroke away from elsewhere too"
click_at $((W - 24)) $((strip + 125))  # back to the brush

# ---- layers ------------------------------------------------------------------------------
# The layers strip at the bottom right: its upper icon opens the layers page.
click_at $((W - 24)) $((H - 51))
shot layers-open
# Rich panel, standing on the bottom: tool buttons (add first) 71 above the bottom, the
# list's first row 290, its second 246, the paper row 110.
click_at $((W - 203)) $((H - 71))
shot layer-added
# Drag the new top layer ("Layer 2") onto the row below it.
drag "$window" $((W - 140)) $((H - 290)) $((W - 140)) $((H - 246)) 15
shot layer-dragged
# A double click on its name (now the second row) renames it.
xdotool mousemove --window "$window" $((W - 140)) $((H - 246)) click --repeat 2 --delay 60 1
dialog=$(wait_for_window "Enter Layer Name") || fail "a double click on the layer's name asked for no name"
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool key ctrl+a
xdotool type --delay 30 "Sky"
xdotool key Return
sleep 0.5
shot layer-renamed

# ---- pins ---------------------------------------------------------------------------------
click_at $((W - 64)) $((H - 334))  # the pins tab
# Pins page: its tools 275 above the bottom (add first, show-pins third), rows from 244.
click_at $((W - 203)) $((H - 275))
shot pin-1
# Pan the view 200 pixels to the left with the toolbar's pan tool, and pin it too.
click_at $((W - 24)) $((strip + 65))
drag "$window" 600 450 400 450 20
click_at $((W - 203)) $((H - 275))
shot pin-2
# The stroke's right part (460 to 600 before) now lies 200 pixels further left.
[ "$(near_colour pin-2 460 280 140 70 0 255 0)" -lt 100 ] || fail "the view did not move for the second pin"
[ "$(near_colour pin-2 260 280 140 70 0 255 0)" -gt 300 ] || fail "the stroke is not where the pan took it"
# The first pin's row takes the view back.
click_at $((W - 150)) $((H - 244))
shot pin-row
[ "$(near_colour pin-row 460 280 140 70 0 255 0)" -gt 300 ] || fail "the first pin's row did not bring its view back"
# The pin map: markers over the canvas; the second pin's stands 200 pixels right of the
# window's centre (the view is the first pin's).
click_at $((W - 147)) $((H - 275))
cx=$((W / 2 + 200)); cy=$((strip + (H - strip) / 2))
shot pin-map
click_at "$cx" $((cy - 20))
shot pin-map-chosen
[ "$(near_colour pin-map-chosen 460 280 140 70 0 255 0)" -lt 100 ] || fail "the pin map's marker did not go to its pin"
[ "$(near_colour pin-map-chosen 260 280 140 70 0 255 0)" -gt 300 ] || fail "the second pin's view shows no stroke"

# ---- paper --------------------------------------------------------------------------------
click_at $((W - 168)) $((H - 310))  # back to the layers tab
before=$(spread pin-map-chosen 300 440 300 80)
click_at $((W - 140)) $((H - 110))  # the paper row opens the paper panel beside it
shot paper-open
# Paper 19 (sand) is the last thumbnail of the grid's fourth row; "Apply" beside the box.
click_at $((W - 263)) $((H - 176))
click_at $((W - 269)) $((H - 100))
shot paper-applied
textured=$(spread paper-applied 300 440 300 80)
[ "$textured" -gt $((before + 40)) ] || fail "the chosen paper did not show ($before before, $textured after)"
# The strength slider at a tenth.
click_at $((W - 423)) $((H - 124))
shot paper-faint
faint=$(spread paper-faint 300 440 300 80)
[ "$faint" -lt "$textured" ] || fail "a lower strength did not soften the paper ($textured, then $faint)"

# ---- what the document holds ---------------------------------------------------------------
xdotool key ctrl+s
save=$(wait_for_window "Save Canvas As") || fail "no save dialog"
sleep 0.5
xdotool windowfocus --sync "$save" 2>/dev/null || true
xdotool type --delay 5 "$DOC"
xdotool key Return
for _ in $(seq 1 100); do [ -s "$DOC" ] && break; sleep 0.1; done
[ -s "$DOC" ] || fail "nothing was saved"
"$CLI" info "$DOC" >"$WORK/info.json" || fail "vellumin-cli could not read the document"
python3 - "$WORK/info.json" <<'PY' || fail "the document is not what the panels made"
import json, sys
info = json.load(open(sys.argv[1]))
layers = sorted((l for l in info["layers"] if "position" in l), key=lambda l: l["position"])
names = [l["name"] for l in layers]
assert names == ["Sky", "Layer 1"], names
assert [p["name"] for p in info["pins"]] == ["Pin 1", "Pin 2"], info["pins"]
assert info["header"]["paperIndex"] == 19, info["header"]
PY

wm_close "$window"
wait_for_exit || fail "the program did not end"
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE"
echo "PASS"
