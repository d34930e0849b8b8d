#!/usr/bin/env bash
# Nothing is lost however the program ends. A user draws, and the program is killed
# (kill -9), ended by the session (SIGTERM) or crashes (Shift+F9, the developers'
# crash): the next start offers the unsaved changes back, and Recover brings them.
source "$(dirname "$0")/common.sh"
RECOVERY=$XDG_STATE_HOME/vellumin/recovery

draw_a_stroke() {
  window=$(wait_for_window "Vellumin-Free - Untitled") || fail "no window"
  sleep 1
  xdotool windowfocus --sync "$window"
  drag "$window" 220 300 580 300
  sleep 0.3
  [ "$(darkest_in "$window" 200 280 400 40)" -lt 160 ] || fail "no stroke after the drag"
}

# Recover in the offer; the stroke is back on an unsaved canvas. Then the user throws
# the changes away on closing, and nothing is offered any more.
recover_and_check() {
  local how=$1 offer
  offer=$(wait_for_window "Recover Unsaved Changes") || fail "no recovery offer after $how"
  sleep 0.5
  xdotool windowfocus --sync "$offer" key Return
  window=$(wait_for_window "Vellumin-Free - Untitled") || fail "no window after Recover ($how)"
  sleep 1
  [ "$(darkest_in "$window" 200 280 400 40)" -lt 160 ] || fail "the stroke did not come back after $how"
  wm_close "$window"
  question=$(wait_for_window "Save Changes") || fail "the recovered changes do not count as unsaved ($how)"
  xdotool key --window "$question" n
}

# ---- kill -9 after an idle moment ----------------------------------------------------------
start_program
draw_a_stroke
sleep 3
ls "$RECOVERY"/*.art >/dev/null 2>&1 || fail "no recovery copy after an idle moment"
kill -9 "$APP_PID"
wait_for_exit
start_program
recover_and_check "kill -9"
wait_for_exit || fail "no exit after closing"
[ -z "$(ls "$RECOVERY"/*.art 2>/dev/null)" ] || fail "the copy stayed after the changes were thrown away"

# ---- SIGTERM straight after drawing: the last copy is written on the way out ---------------
start_program
draw_a_stroke
kill -TERM "$APP_PID"
wait_for_exit || fail "SIGTERM did not end the program"
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE after SIGTERM"
start_program
recover_and_check "SIGTERM"
wait_for_exit || fail "no exit after closing"

# ---- a crash: the prompt comes from a new process, which offers the changes back ---------
start_program
draw_a_stroke
sleep 3
xdotool key shift+F9
wait_for_exit || fail "Shift+F9 did not end the program"
[ "$EXIT_CODE" -eq 255 ] || fail "exit code $EXIT_CODE after the crash, not 255"
# The program started again by the crash handler is not our child: watch it by its id
# (the common steps kill it at the end if it is still there).
for _ in $(seq 1 100); do
  APP_PID=$(pgrep -f -- "--after-crash" | head -n 1 || true)
  [ -n "$APP_PID" ] && break
  sleep 0.1
done
[ -n "$APP_PID" ] || fail "the program was not started again after the crash"
prompt=$(wait_for_window "Vellumin has crashed!") || fail "no crash prompt from the new process"
xdotool key --window "$prompt" n
recover_and_check "a crash"
for _ in $(seq 1 100); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$APP_PID" 2>/dev/null && fail "the restarted program did not end"
APP_PID=""
[ ! -e "$HOME/Documents/Vellumin_MiniDump.dmp" ] && [ ! -e "$XDG_DOCUMENTS_DIR/Vellumin_MiniDump.dmp" ] ||
  fail "the crash report was kept although the user said No"
echo "PASS"
