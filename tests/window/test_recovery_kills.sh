#!/usr/bin/env bash
# Kills at random moments: twenty times the program is started on a saved document,
# drawn on, and killed (kill -9) while strokes go down and recovery copies are
# written. After each kill every recovery copy written loads whole, and the document
# is byte for byte as it was saved. KILL_SEED repeats a run's moments.
source "$(dirname "$0")/common.sh"
CLI=$(dirname "$PROGRAM")/vellumin-cli
DOC=$WORK/documents/kept.art
RECOVERY=$XDG_STATE_HOME/vellumin/recovery
SEED=${KILL_SEED:-$RANDOM}
RANDOM=$SEED
echo "seed $SEED"
mkdir -p "$WORK/documents"

# The document: one stroke, saved.
start_program
window=$(wait_for_window "Vellumin-Free - Untitled") || fail "no window"
sleep 1
xdotool windowfocus --sync "$window"
drag "$window" 220 300 580 300
xdotool key ctrl+s
dialog=$(wait_for_window "Save Canvas As") || fail "no save dialog"
sleep 0.5
xdotool windowfocus --sync "$dialog"
xdotool type --delay 5 "$DOC"
xdotool key Return
window=$(wait_for_window "Vellumin-Free - kept.art") || fail "the document was not saved"
xdotool windowfocus --sync "$window"
xdotool key ctrl+q
wait_for_exit || fail "Ctrl+Q did not end the program"
saved=$(sha256sum <"$DOC")

touch "$WORK/checked"
copies=0
for run in $(seq 1 20); do
  start_program "$DOC"
  window=$(wait_for_window "Vellumin-Free - kept.art") || fail "run $run: no window"
  sleep 0.7
  # Copies of earlier runs are offered: Later keeps them all.
  offer=$(xdotool search --name '^Recover Unsaved Changes$' 2>/dev/null | tail -n 1 || true)
  if [ -n "$offer" ]; then
    xdotool windowfocus --sync "$offer" key Escape
    sleep 0.3
  fi
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  (
    for k in $(seq 1 60); do
      y=$((120 + (k * 37) % 500))
      drag "$window" 150 "$y" $((300 + (k * 53) % 600)) $((y + 20)) 8 2>/dev/null || exit 0
      sleep 0.$((k % 3))
    done
  ) &
  drawer=$!
  sleep "$((RANDOM % 4)).$((RANDOM % 10))"
  kill -9 "$APP_PID"
  wait_for_exit || fail "run $run: kill -9 did not end the program"
  kill "$drawer" 2>/dev/null || true
  wait "$drawer" 2>/dev/null || true
  xdotool mouseup 1 2>/dev/null || true

  [ "$(sha256sum <"$DOC")" = "$saved" ] || fail "run $run: the document changed on disk"
  for copy in $(find "$RECOVERY" -name '*.art' -newer "$WORK/checked" 2>/dev/null); do
    "$CLI" info "$copy" >"$WORK/info.json" 2>"$WORK/info.err" || fail "run $run: $copy does not load: $(cat "$WORK/info.err")"
    grep -q '"partlyRead": false' "$WORK/info.json" || fail "run $run: $copy is read only in part"
    copies=$((copies + 1))
  done
  touch "$WORK/checked"
done
[ "$copies" -gt 0 ] || fail "no recovery copy was written in twenty runs"
echo "PASS ($copies copies checked)"
