#!/usr/bin/env bash
# The scripted tour of the main job: starts a simulated access-control panel
# and a simulated attendance terminal on loopback and drives them with
# ovxctl, saying what each step does: find the devices, connect to each
# through the unified API, manage users and templates, pull the month's
# attendance logs, turn them into a report, open doors and follow events.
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
[ -x "$BIN/ovx-terminal-sim" ] || die "$BIN/ovx-terminal-sim not built"

say "Starting the simulated panel on 127.0.0.1 (port chosen by the system)"
start ovx-panel-sim "$TMP/panel" "$BIN/ovx-panel-sim" --data "$ROOT/sim/panel/sample-panel.txt" \
  --port 0 --search --max-seconds "$SAFETY_SECONDS"
PANEL_PORT=$(port_of "$TMP/panel")
PANEL="protocol=TCP,address=127.0.0.1,port=$PANEL_PORT"
note "$(cat "$TMP/panel")"
note "connection text: $PANEL"

say "Starting the simulated attendance terminal on 127.0.0.1"
note "(a terminal with text user ids: 200 staff on three shifts punching through November 2026)"
start ovx-terminal-sim "$TMP/terminal" "$BIN/ovx-terminal-sim" \
  --data "$ROOT/sim/terminal/sample-terminal-tft.txt" --port 0 --search --max-seconds "$SAFETY_SECONDS" \
  --event-every 1
TERMINAL="protocol=TCP,address=127.0.0.1,port=$(port_of "$TMP/terminal")"
note "$(cat "$TMP/terminal")"
note "connection text: $TERMINAL"

say "1. Search: a broadcast for panels and one for terminals on the loopback network; each answers with its settings"
note "(the simulators describe themselves with their sample settings; the panel listens on 127.0.0.1:$PANEL_PORT)"
run 'SIM4D20260001.* panel$' "$OVXCTL" search --address 127.255.255.255
grep -Eq 'OVX6051026110057.* terminal$' "$TMP/out" || die "the terminal did not answer the search"

say "2. Connect to each through the unified device API: the kind is found out (a panel is tried first)"
run '^kind +panel$' "$OVXCTL" device --connect "$PANEL" --timeout 5000 info
note "(the terminal does not answer the panel protocol: a few seconds pass before the terminal protocol is tried)"
run '^kind +terminal$' "$OVXCTL" device --connect "$TERMINAL" --timeout 5000 info

say "3. Panel: list the users, add one (rows as JSON; name=value lines and CSV work too) and read it back"
SHOW_LINES=6 run 'Alice Martin' "$OVXCTL" panel --connect "$PANEL" --timeout 5000 get user --fields Pin,CardNo,Name,Group
printf '    rows: %s\n' '[{"Pin": 42, "CardNo": 10203099, "Name": "Demo Newcomer", "Group": 1}]'
echo '[{"Pin": 42, "CardNo": 10203099, "Name": "Demo Newcomer", "Group": 1}]' >"$TMP/rows.json"
run 'wrote 1 row' "$OVXCTL" panel --connect "$PANEL" --timeout 5000 set user --rows "$TMP/rows.json"
run '"Name": "Demo Newcomer"' "$OVXCTL" panel --connect "$PANEL" --timeout 5000 get user --filter Pin=42 --json

say "4. Terminal: device information (firmware, serial number, platform, PIN width, storage counters)"
SHOW_LINES=9 run '^serial_number +OVX6051026110057' "$OVXCTL" terminal --connect "$TERMINAL" --timeout 5000 info

say "5. Terminal: its users (text ids; passwords are only shown as set) and their fingerprint templates"
SHOW_LINES=6 run 'Farid Dahl' "$OVXCTL" terminal --connect "$TERMINAL" --timeout 5000 users list
SHOW_LINES=6 run '^1001 +6 +[0-9]+$' "$OVXCTL" terminal --connect "$TERMINAL" --timeout 5000 templates list

say "6. Terminal: add user 4242, read him back, and start enrolling his finger 6"
run 'user 4242 written' "$OVXCTL" terminal --connect "$TERMINAL" --timeout 5000 \
  users add 4242 --name 'Demo Newcomer' --card 10203099
run ' 4242 +Demo Newcomer ' "$OVXCTL" terminal --connect "$TERMINAL" --timeout 5000 users find 4242
run 'enrolment of user 4242, finger 6 started' "$OVXCTL" terminal --connect "$TERMINAL" --timeout 5000 \
  enroll 4242 6

say "7. Terminal: the attendance log of November 2026 (downloaded whole, then the month kept)"
SHOW_LINES=6 run '^1041 +2026-11-02 07:45:00' "$OVXCTL" terminal --connect "$TERMINAL" --timeout 5000 \
  logs --since 2026-11-01 --until 2026-11-30

say "8. Terminal: an abnormity report of November (rules, departments and shifts read from the terminal too)"
OUT_DIR=$BUILD/out
mkdir -p "$OUT_DIR" || die "cannot make $OUT_DIR"
REPORT=$OUT_DIR/abnormity-report.html
rm -f "$REPORT"
run 'abnormity report written to ' "$OVXCTL" report --connect "$TERMINAL" --timeout 5000 \
  --from 2026-11-01 --to 2026-11-30 --type abnormity -o "$REPORT"
grep -q '</html>' "$REPORT" 2>/dev/null || die "no report in $REPORT"
ROWS=$(grep -c '^<tr>' "$REPORT")
[ "$ROWS" -gt 2 ] || die "the report has no rows"
note "$((ROWS - 2)) rows: one per user and scheduled day, with late arrivals, early leaves and absences marked"

say "9. Open a door of each device and follow their realtime events"
note "(panel: event 8 = remote opening, verified 200; the first lines are events the panel already kept)"
run 'panel lock 2 opened' "$OVXCTL" device --connect "$PANEL" --kind panel --timeout 5000 door open 2 3
run '[[:space:]]2[[:space:]]+8[[:space:]]+2[[:space:]]+200[[:space:]]*$' \
  "$OVXCTL" device --connect "$PANEL" --kind panel --timeout 5000 rtlog --follow --max-seconds 2
note "(terminal: the simulator punches a user in every second; each event is shown as it comes)"
run 'terminal lock 1 opened' "$OVXCTL" device --connect "$TERMINAL" --kind terminal --timeout 5000 door open 1 1
run '^[0-9-]+ [0-9:]+ +1 +32 ' "$OVXCTL" device --connect "$TERMINAL" --kind terminal --timeout 5000 \
  rtlog --follow --count 3 --max-seconds 15

say "Every step worked. The report: $REPORT"
exit 0
