#!/usr/bin/env bash
# Every kind of dialog opens over the program's window and leaves its menu strip in
# view: message boxes (Canvas Info, Save Changes), the shortcut sheet, the about box
# and the file dialogs. The X server here has no window manager, which would place
# them itself: the program does. Screenshots are kept in $VELLUMIN_SHOTS when that is set.
source "$(dirname "$0")/common.sh"

cat >"$WORK/script.txt" <<'EOF'
bind Q menuDisplayCanvasInfo
bind Y menuAboutSketch
bind T menuHelpTips
EOF
export VELLUMIN_STARTUP_SCRIPT=$WORK/script.txt

shot() {
  import -window root "$WORK/$1.png"
  if [ -n "${VELLUMIN_SHOTS:-}" ]; then mkdir -p "$VELLUMIN_SHOTS" && cp "$WORK/$1.png" "$VELLUMIN_SHOTS/"; fi
}
# Pixels that differ between two screenshots inside a rectangle of the screen.
changed_pixels() {
  convert "$WORK/$1.png" -crop "$3" +repage "$WORK/a.png"
  convert "$WORK/$2.png" -crop "$3" +repage "$WORK/b.png"
  compare -metric AE "$WORK/a.png" "$WORK/b.png" null: 2>&1 || true
}
geometry_of() { xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
  /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'; }
gone() {
  for _ in $(seq 1 50); do
    xdotool search --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

start_program
window=$(wait_for_window "Vellumin-Free - Untitled") || fail "no window"
sleep 1
read -r win_x win_y width height < <(geometry_of "$window")
import -window "$window" "$WORK/start.png"
strip=$(strip_height "$WORK/start.png" "$width")
[ -n "$strip" ] && [ "$strip" -gt 0 ] || fail "no menu strip"
screen_width=$(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1]}')
visible=$((width < screen_width - win_x ? width : screen_width - win_x))
strip_box="${visible}x${strip}+${win_x}+${win_y}"
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool mousemove --window "$window" $((width / 2)) $((height / 2))
sleep 0.5
shot before

# Opens a dialog with a key, checks where it is and that the strip still shows, then
# closes it with Escape.
check_dialog() {
  local keys=$1 title=$2 dialog dx dy dw dh changed
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool key "$keys"
  dialog=$(wait_for_window "$title") || fail "$keys opened no '$title'"
  sleep 1
  shot "open-${title// /-}"
  read -r dx dy dw dh < <(geometry_of "$dialog")
  echo "'$title' ${dw}x${dh} at $dx,$dy"
  [ "$dy" -ge $((win_y + strip)) ] || [ $((dy + dh)) -gt 800 ] || fail "'$title' opens over the menu strip (top $dy)"
  [ $((dx + dw / 2)) -gt "$win_x" ] && [ $((dx + dw / 2)) -lt $((win_x + width)) ] ||
    fail "'$title' does not open over the window (x $dx)"
  changed=$(changed_pixels before "open-${title// /-}" "$strip_box")
  [ "${changed%%.*}" -eq 0 ] || fail "the menu strip changed while '$title' is open ($changed pixels)"
  xdotool windowfocus --sync "$dialog" 2>/dev/null || true
  xdotool key Escape
  gone "$title" || fail "Escape did not close '$title'"
  sleep 0.3
}

check_dialog q "Canvas Info"
check_dialog y "About Vellumin"
check_dialog t "Shortcut Keys"
check_dialog ctrl+o "Open Canvas"
check_dialog ctrl+shift+s "Save Canvas As"
check_dialog ctrl+i "Open Image"

xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool mousemove --window "$window" $((width / 2)) $((height / 2)) click 1  # a dot: closing asks to save
sleep 0.5
wm_close "$window"
question=$(wait_for_window "Save Changes") || fail "no 'Save Changes' question"
sleep 1
shot open-Save-Changes
read -r dx dy dw dh < <(geometry_of "$question")
[ "$dy" -ge $((win_y + strip)) ] || fail "'Save Changes' opens over the menu strip (top $dy)"
changed=$(changed_pixels before open-Save-Changes "$strip_box")
[ "${changed%%.*}" -eq 0 ] || fail "the menu strip changed while 'Save Changes' is open ($changed pixels)"
xdotool key --window "$question" n
wait_for_exit || fail "the program did not end after No"
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE"
echo "PASS"
