#!/usr/bin/env bash
# The scripted tour: starts the simulated panel (and terminal) on loopback
# and drives them with ovxctl, saying what each step does.
#   tools/demo.sh BUILD_DIR      (./ovx demo runs it on build/)
# Exits 0 only when every step worked; stops the simulators on every path.
set -uo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:?usage: tools/demo.sh BUILD_DIR}
BUILD=$(cd "$BUILD" && pwd) || exit 2
BIN=$BUILD/bin
OVXCTL=$BIN/ovxctl
SAFETY_SECONDS=${OVX_DEMO_MAX_SECONDS:-120}   # the simulators exit by themselves after this
STEP_SECONDS=30                                # no single step may take longer

TMP=$(mktemp -d "${TMPDIR:-/tmp}/ovx-demo.XXXXXX") || exit 2
PIDS=()

cleanup() {
  local pid i
  for pid in "${PIDS[@]}"; do
    kill -TERM "$pid" 2>/dev/null || continue
    for i in $(seq 1 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  PIDS=()
  rm -rf "$TMP"
}
trap cleanup EXIT
trap 'echo; echo "demo: interrupted"; exit 130' INT
trap 'echo "demo: terminated"; exit 143' TERM

if [ -t 1 ]; then BOLD=$'\033[1m' PLAIN=$'\033[0m'; else BOLD='' PLAIN=''; fi
say() { printf '\n%s==> %s%s\n' "$BOLD" "$*" "$PLAIN"; }
note() { printf '    %s\n' "$*"; }
die() { printf '\ndemo: FAILED: %s\n' "$*" >&2; exit 1; }

# start NAME OUTFILE COMMAND...: runs a simulator in the background and waits
# for its "NAME tcp=PORT ..." line.
start() {
  local name=$1 out=$2; shift 2
  "$@" >"$out" 2>"$out.err" &
  PIDS+=($!)
  local i
  for i in $(seq 1 50); do
    grep -q "^$name tcp=" "$out" 2>/dev/null && return 0
    kill -0 "${PIDS[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  cat "$out.err" >&2
  die "$name did not start"
}
port_of() { sed -n 's/.* tcp=\([0-9][0-9]*\).*/\1/p' "$1" | head -1; }

# run EXPECT COMMAND...: shows the command, runs it (bounded), prints its
# output, and fails the demo unless it succeeded and its output matches the
# extended regular expression EXPECT. SHOW_LINES=N shows only the first N
# lines of a long output.
run() {
  local expect=$1; shift
  local shown=("${@/#$OVXCTL/ovxctl}")
  printf '    $ %s\n' "${shown[*]}"
  local rc=0
  timeout "$STEP_SECONDS" "$@" >"$TMP/out" 2>"$TMP/err" || rc=$?
  local total; total=$(wc -l <"$TMP/out")
  if [ "${SHOW_LINES:-0}" -gt 0 ] && [ "$total" -gt "$SHOW_LINES" ]; then
    head -n "$SHOW_LINES" "$TMP/out" | sed 's/^/      /'
    printf '      ... (%d lines in all)\n' "$total"
  else
    sed 's/^/      /' "$TMP/out"
  fi
  grep -v -e '^OVX ' -e '^$' "$TMP/err" | sed 's/^/      /' >&2
  [ "$rc" -eq 0 ] || die "the command exited with $rc"
  grep -Eq -- "$expect" "$TMP/out" || die "expected output matching: $expect"
}

[ -x "$OVXCTL" ] || die "$OVXCTL not built"
[ -x "$BIN/ovx-panel-sim" ] || die "$BIN/ovx-panel-sim not built"

say "Starting the simulated panel on 127.0.0.1 (port chosen by the system)"
start ovx-panel-sim "$TMP/panel" "$BIN/ovx-panel-sim" --data "$ROOT/sim/panel/sample-panel.txt" \
  --port 0 --search --max-seconds "$SAFETY_SECONDS"
PANEL_PORT=$(port_of "$TMP/panel")
PANEL="protocol=TCP,address=127.0.0.1,port=$PANEL_PORT"
note "$(cat "$TMP/panel")"
note "connection text: $PANEL"

[ -x "$BIN/ovx-terminal-sim" ] || die "$BIN/ovx-terminal-sim not built"
say "Starting the simulated attendance terminal on 127.0.0.1"
start ovx-terminal-sim "$TMP/terminal" "$BIN/ovx-terminal-sim" \
  --data "$ROOT/sim/terminal/sample-terminal.txt" --port 0 --search --max-seconds "$SAFETY_SECONDS" --event-every 1
TERMINAL="protocol=TCP,address=127.0.0.1,port=$(port_of "$TMP/terminal")"
note "$(cat "$TMP/terminal")"
note "connection text: $TERMINAL"

say "1. Search: a broadcast for panels and one for terminals on the loopback network; each answers with its settings"
note "(the simulators describe themselves with their sample settings; the panel listens on 127.0.0.1:$PANEL_PORT)"
run 'SIM4D20260001.* panel$' "$OVXCTL" search --address 127.255.255.255
grep -Eq 'OVX6051026110042.* terminal$' "$TMP/out" || die "the terminal did not answer the search"

say "2. Panel info: the tables and fields the panel announces, and its realtime-log layout"
run 'user +1 +Pin:i' "$OVXCTL" panel --connect "$PANEL" --timeout 5000 info

say "3. List the users"
run 'Alice Martin' "$OVXCTL" panel --connect "$PANEL" --timeout 5000 get user --fields Pin,CardNo,Name,Group

say "4. Add a user (the rows are JSON in a file; name=value lines and CSV work too) and read it back by its Pin"
printf '    rows: %s\n' '[{"Pin": 42, "CardNo": 10203099, "Name": "Demo Newcomer", "Group": 1}]'
echo '[{"Pin": 42, "CardNo": 10203099, "Name": "Demo Newcomer", "Group": 1}]' >"$TMP/rows.json"
run 'wrote 1 row' "$OVXCTL" panel --connect "$PANEL" --timeout 5000 set user --rows "$TMP/rows.json"
run '"Name": "Demo Newcomer"' "$OVXCTL" panel --connect "$PANEL" --timeout 5000 get user --filter Pin=42 --json

say "5. Open door 2 for 3 seconds, then read the realtime log that records it"
note "(event 8 = remote opening, verified 200; the first lines are events the panel already kept)"
run 'door 2 opened' "$OVXCTL" panel --connect "$PANEL" --timeout 5000 door open 2 3
run '[[:space:]]2[[:space:]]+8[[:space:]]+2[[:space:]]+200[[:space:]]*$' \
  "$OVXCTL" panel --connect "$PANEL" --timeout 5000 rtlog

say "6. Read parameters"
run 'LockCount +4' "$OVXCTL" panel --connect "$PANEL" --timeout 5000 param get DeviceName,FirmVer,LockCount

say "7. Terminal: firmware version"
run '^Ver ' "$OVXCTL" terminal --connect "$TERMINAL" --timeout 5000 version

say "8. Terminal: read an option (name=value settings kept by the terminal)"
run '~DeviceName +Punchwell' "$OVXCTL" terminal --connect "$TERMINAL" --timeout 5000 option get '~DeviceName'

say "9. Terminal: device information through the terminal API (firmware, serial number, storage counters)"
run '^serial_number +OVX' "$OVXCTL" terminal --connect "$TERMINAL" --timeout 5000 info

say "10. Terminal: the users it keeps (first lines; passwords are only shown as set)"
SHOW_LINES=6 run 'Farid Da' "$OVXCTL" terminal --connect "$TERMINAL" --timeout 5000 users list

say "11. Terminal: add user 4242, read him back, and start enrolling his finger 6"
run 'user 4242 written' "$OVXCTL" terminal --connect "$TERMINAL" --timeout 5000 \
  users add 4242 --name 'Demo New' --card 10203099
run '4242 +Demo New' "$OVXCTL" terminal --connect "$TERMINAL" --timeout 5000 users find 4242
run 'enrolment of user 4242, finger 6 started' "$OVXCTL" terminal --connect "$TERMINAL" --timeout 5000 \
  enroll 4242 6

say "12. Terminal: the attendance log of one day (downloaded, then filtered by time)"
SHOW_LINES=6 run '^1041 +2026-11-02 07:45:00' "$OVXCTL" terminal --connect "$TERMINAL" --timeout 5000 \
  logs --since 2026-11-02 --until 2026-11-02

say "13. Terminal: open its door for 3 seconds, then follow its realtime events"
note "(the simulator punches a user in every second; each event is shown as it comes)"
run 'door opened' "$OVXCTL" terminal --connect "$TERMINAL" --timeout 5000 door open 3
run '^[0-9-]+ [0-9:]+ +1 +32 ' "$OVXCTL" terminal --connect "$TERMINAL" --timeout 5000 \
  rtlog --follow --count 3 --max-seconds 15

say "14. Terminal: an abnormity report of those two days, written as HTML"
OUT_DIR=$BUILD/out
mkdir -p "$OUT_DIR" || die "cannot make $OUT_DIR"
REPORT=$OUT_DIR/abnormity-report.html
rm -f "$REPORT"
run 'abnormity report written to ' "$OVXCTL" report --connect "$TERMINAL" --timeout 5000 \
  --from 2026-11-02 --to 2026-11-03 --type abnormity -o "$REPORT"
grep -q '</html>' "$REPORT" 2>/dev/null || die "no report in $REPORT"
note "report: $REPORT"

say "Every step worked. Stopping the simulators."
exit 0
