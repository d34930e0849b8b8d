#!/usr/bin/env bash
# What the user set is there at the next start: a preference (the crosshair cursor,
# chosen in Edit > Preferences...), a panel moved by its handle, a key bound with the
# console's `bind`, a saved file in the recent files, and the window's size. Then a
# change made just before the program is killed with SIGKILL is there too. On the way,
# the Global Pen Scale dialog takes a typed value and widens the brush outline.
source "$(dirname "$0")/common.sh"
DOC=$WORK/documents/kept.art
mkdir -p "$WORK/documents"
STATE_FILE="$XDG_CONFIG_HOME/Tessavo/Vellumin Free/ 2/VelluminAppState.bin"

cursor() { sleep 0.3; "$TOOLS/cursor_probe" | cut -d' ' -f1-3; }
colour_at() { convert "$WORK/$1.png" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:; }
white_at() { [ "$(colour_at "$@")" = "255,255,255" ]; }
shot() { sleep 0.5; import -window "$window" "$WORK/$1.png"; }
size_of() { xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }

# ---- first run: the key is bound through the start-up script ------------------------------
printf "bind G interface.theme\nbind U menuGlobalPenScale\n" >"$WORK/first.txt"
VELLUMIN_STARTUP_SCRIPT=$WORK/first.txt start_program
window=$(wait_for_window "Vellumin-Free - Untitled") || fail "no window"
sleep 1
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool windowsize --sync "$window" 900 640 || true
sleep 1
W=$(xwininfo -id "$window" | awk '/Width:/ {print $2}')
H=$(xwininfo -id "$window" | awk '/Height:/ {print $2}')
size=$(size_of "$window")
shot start
strip=$(strip_height "$WORK/start.png" "$W")
[ -n "$strip" ] || fail "no canvas below the strip"

# A stroke, saved: the file goes into the recent files.
drag "$window" 300 400 600 400
sleep 0.5
[ "$(darkest_in "$window" 280 380 340 40)" -lt 160 ] || fail "no stroke after the drag"
# The global pen scale: 7 typed into its box gives 5.00, at once a wider outline.
xdotool mousemove --window "$window" $((W / 2 + 200)) $((H / 2 + 150))
outline=$(cursor)
xdotool key u
scale_dialog=$(wait_for_window "Global Pen Scale") || fail "menuGlobalPenScale showed no dialog"
sleep 0.5
xdotool windowfocus --sync "$scale_dialog"
xdotool key Tab ctrl+a
xdotool type --delay 5 "7"
xdotool key Return
sleep 0.5
xdotool key Tab space
sleep 0.5
xdotool search --name "^Global Pen Scale\$" >/dev/null 2>&1 && fail "OK did not close the pen scale dialog"
xdotool windowfocus --sync "$window"
xdotool mousemove --window "$window" $((W / 2 + 200)) $((H / 2 + 150))
[ "$(cursor)" != "$outline" ] || fail "the pen scale left the outline at $outline"

xdotool key ctrl+s
dialog=$(wait_for_window "Save Canvas As") || fail "Ctrl+S showed no save dialog"
sleep 0.5
xdotool windowfocus --sync "$dialog"
xdotool type --delay 5 "$DOC"
xdotool key Return
for _ in $(seq 1 100); do [ -s "$DOC" ] && break; sleep 0.1; done
[ -s "$DOC" ] || fail "nothing was saved at $DOC"
wait_for_window "Vellumin-Free - kept.art" >/dev/null || fail "the title does not name the saved file"
xdotool windowfocus --sync "$window"

# The preference: the cursor group's second choice, "Crosshair".
xdotool mousemove --window "$window" $((W / 2 + 200)) $((H / 2 + 150))
pen_cursor=$(cursor)
xdotool key ctrl+k
preferences=$(wait_for_window "Preferences") || fail "Ctrl+K showed no Preferences dialog"
sleep 0.5
xdotool windowfocus --sync "$preferences"
xdotool key Right Return
sleep 0.5
xdotool windowfocus --sync "$window"
xdotool mousemove --window "$window" $((W / 2 + 200)) $((H / 2 + 150))
crosshair=$(cursor)
[ "$crosshair" != "$pen_cursor" ] || fail "Preferences left the pen's cursor ($pen_cursor)"

# The colour panel (172 x 176 at the top left) dragged by its handle to the middle.
drag "$window" 60 $((strip + 13)) $((W / 2)) $((H / 2)) 20
shot moved
white_at moved 10 $((strip + 60)) || fail "the colour panel did not leave the top left"
white_at moved $((W / 2 - 50)) $((H / 2 + 47)) && fail "the colour panel is not in the middle"

xdotool key ctrl+q
wait_for_exit || fail "Ctrl+Q did not end the program"
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE after Ctrl+Q"
[ -s "$STATE_FILE" ] || fail "no state file at $STATE_FILE"

# ---- second run: no G in the script; Y opens the newest recent file ----------------------
echo "bind Y menuOpenRecent1" >"$WORK/second.txt"
VELLUMIN_STARTUP_SCRIPT=$WORK/second.txt start_program
window=$(wait_for_window "Vellumin-Free - Untitled") || fail "no window at the second start"
sleep 1
xdotool windowfocus --sync "$window" 2>/dev/null || true
[ "$(size_of "$window")" = "$size" ] || fail "the window is $(size_of "$window"), it was $size"
xdotool mousemove --window "$window" $((W / 2 + 200)) $((H / 2 + 150))
[ "$(cursor)" = "$crosshair" ] || fail "the cursor preference was lost: $(cursor), not $crosshair"
shot second
white_at second 10 $((strip + 60)) || fail "the colour panel is back at the top left"
white_at second $((W / 2 - 50)) $((H / 2 + 47)) && fail "the colour panel is not where it was moved"
light=$(colour_at second $((W - 24)) $((strip + 200)))
xdotool key y
wait_for_window "Vellumin-Free - kept.art" >/dev/null || fail "the recent file was not kept"
sleep 1
[ "$(darkest_in "$window" 280 380 340 40)" -lt 160 ] || fail "the recent file opened without its stroke"
# The bound key: G switches the theme (the toolbar at the right turns dark).
xdotool key g
shot dark
dark=$(colour_at dark $((W - 24)) $((strip + 200)))
[ "$dark" != "$light" ] || fail "G, bound in the first run, did nothing (toolbar $light)"

# ---- killed after a change: the change is kept --------------------------------------------
sleep 2
kill -KILL "$APP_PID"
wait_for_exit || fail "the program outlived SIGKILL"
start_program
window=$(wait_for_window "Vellumin-Free - Untitled") || fail "no window after the kill"
sleep 1
shot after-kill
[ "$(colour_at after-kill $((W - 24)) $((strip + 200)))" = "$dark" ] ||
  fail "the dark theme chosen before the kill was lost"
wm_close "$window"
wait_for_exit || fail "no exit after closing"
echo "PASS"
