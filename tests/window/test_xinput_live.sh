#!/usr/bin/env bash
# The XInput 2 path on a live server: devices found at start and when plugged in (a
# master added), lost when unplugged, pointer motion told apart from a pen, and the
# mouse callbacks still arriving beside the device records.
source "$(dirname "$0")/common.sh"

"$TOOLS/xinput_probe" >"$WORK/app.log" 2>&1 &
APP_PID=$!
win=$(wait_for_window "xinput probe") || fail "no probe window"
for i in $(seq 1 20); do
  xdotool mousemove --window "$win" $((20 + i * 10)) $((40 + i * 5))
  sleep 0.05
done
wait_for_exit || fail "the probe did not end"
log=$WORK/app.log
grep -q "^started 1$" "$log" || fail "device input did not start"
grep -q "^found [0-9]* pointer Virtual core XTEST pointer$" "$log" || fail "the XTEST pointer was not found at start"
added=$(sed -n 's/^found \([0-9]*\) pointer probe XTEST pointer$/\1/p' "$log" | head -n 1)
[ -n "$added" ] || fail "the added master's slave was not found"
grep -q "^lost $added$" "$log" || fail "the removed slave $added was not lost"
grep -q "^other [0-9]*$" "$log" || fail "pointer motion was not reported as another pointer"
grep -q "^record" "$log" && fail "a mouse made pen or touch records"
callbacks=$(sed -n 's/^mouse callbacks \([0-9]*\)$/\1/p' "$log")
[ "${callbacks:-0}" -gt 5 ] || fail "the mouse callbacks stopped ($callbacks)"
echo "PASS"
