# Calling velmora-cli from the stand: every call sees only the case's own
# devices (VELMORA_DEVICES), every drive it names is checked to be one of the
# stand's loops, and its reports and read-error lists land in the case folder.
# Also the case's assertions. Needs CLI (path of velmora-cli).

CLI_TIMEOUT=${CLI_TIMEOUT:-180}
V_CALLS=0
CASE_FAILS=0

# disk:/dev/loop3, disk:loop3, vol:loop3p1 ... -> /dev/loop3, /dev/loop3p1
drive_device() {
  local name=${1#*:}
  [[ $name == /dev/* ]] || name="/dev/$name"
  echo "$name"
}

# Refuses a call whose --source or --target is not one of the stand's loops.
guard_drives() {
  local prev="" a
  for a in "$@"; do
    case $prev in --source | --target) assert_own_loop "$(drive_device "$a")" ;; esac
    prev=$a
  done
}

cli_env() {
  mkdir -p "$CASE_DIR/reports"
  env VELMORA_DEVICES="$(case_devices)" VELMORA_REPORTS_DIR="$CASE_DIR/reports" \
    TMPDIR="$CASE_DIR" QT_QPA_PLATFORM=offscreen "$@"
}

next_call_files() {
  V_CALLS=$((V_CALLS + 1))
  # The shell's pid too: a call inside $(...) counts in a subshell.
  V_OUT="$CASE_DIR/cli-$V_CALLS-$BASHPID.out"
  V_ERR="$CASE_DIR/cli-$V_CALLS-$BASHPID.err"
}

# velmora ARGS...: runs the command to its end; V_RC, V_OUT, V_ERR hold the
# exit status and the files of stdout and stderr.
velmora() {
  guard_drives "$@"
  next_call_files
  V_RC=0
  cli_env timeout -k 10 "$CLI_TIMEOUT" "$CLI" "$@" >"$V_OUT" 2>"$V_ERR" </dev/null || V_RC=$?
}

# velmora_bg ARGS...: the same, started in the background (V_PID); then
# velmora_wait collects V_RC.
velmora_bg() {
  guard_drives "$@"
  next_call_files
  mkdir -p "$CASE_DIR/reports"
  # A simple command, so that $! is velmora-cli itself (the signals go to it).
  VELMORA_DEVICES="$(case_devices)" VELMORA_REPORTS_DIR="$CASE_DIR/reports" TMPDIR="$CASE_DIR" \
    QT_QPA_PLATFORM=offscreen "$CLI" "$@" >"$V_OUT" 2>"$V_ERR" </dev/null &
  V_PID=$!
}

velmora_wait() {
  local i
  for ((i = 0; i < CLI_TIMEOUT * 10; i++)); do
    kill -0 "$V_PID" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$V_PID" 2>/dev/null; then
    kill -KILL "$V_PID" 2>/dev/null || true
    fail "velmora-cli did not end within ${CLI_TIMEOUT}s"
  fi
  V_RC=0
  wait "$V_PID" || V_RC=$?
}

# One member of the JSON line the last call printed (lists and objects as
# compact JSON, true/false/null as in JSON, strings bare).
json_field() {
  python3 - "$V_OUT" "$1" <<'PY'
import json, sys
lines = [l for l in open(sys.argv[1], encoding="utf-8").read().splitlines() if l.strip()]
if not lines:
    sys.exit(1)
v = json.loads(lines[-1]).get(sys.argv[2])
print(v if isinstance(v, str) else json.dumps(v, separators=(",", ":")))
PY
}

# The display text of DEV in the lists named by the pattern (awk regex), from
# the list as the case's restricted view shows it (kept in LAST_LIST).
list_display() {
  local dev=$1 lists=$2
  velmora list
  [ "$V_RC" -eq 0 ] || die "velmora-cli list failed ($V_RC): $(tail -3 "$V_ERR")"
  LAST_LIST="$CASE_DIR/last-list"
  cp "$V_OUT" "$LAST_LIST"
  awk -F'\t' -v d="$dev" -v l="$lists" '$1 ~ l && $3 == d { print $2; exit }' "$V_OUT"
}

# The confirmation name of a disk: its friendly name, the display text between
# " — " and the last " (" ("loop3 — Loop src.img (64.0 MB, Loop)").
disk_confirm_name() {
  local s
  s=$(list_display "$1" '^(clone-(sources|targets)-disk|wipe-targets)$')
  [ -n "$s" ] || die "$1 is in no disk list: $(cat "$CASE_DIR/last-list")"
  s=${s#* — }
  echo "${s% (*}"
}

# The confirmation name of a partition: its short name, the display text up
# to its first " (" ("loop3p1  DATEN  (20.0 MB)" -> "loop3p1  DATEN").
part_confirm_name() {
  local s
  s=$(list_display "$1" '^clone-(sources|targets)-partition$')
  [ -n "$s" ] || die "$1 is in no partition list: $(cat "$CASE_DIR/last-list")"
  s=${s%% (*}
  echo "${s%"${s##*[! ]}"}"
}

# --- assertions: a failed one is reported and counted, the case goes on ---

fail() {
  echo "    ✗ $*" >&2
  CASE_FAILS=$((CASE_FAILS + 1))
}

# check DESCRIPTION COMMAND...: the command succeeds.
check() {
  local what=$1
  shift
  "$@" || fail "$what"
}

expect_eq() {  # DESCRIPTION ACTUAL EXPECTED
  [ "$2" = "$3" ] || fail "$1: expected '$3', got '$2'"
}

# expect_exit STATUS [RESULT]: the last call's exit status (and JSON result);
# on a mismatch the end of its log is shown.
expect_exit() {
  local want=$1 result=${2:-}
  if [ "$V_RC" != "$want" ]; then
    fail "exit status $V_RC, expected $want; velmora-cli said:"
    tail -8 "$V_ERR" | sed 's/^/        /' >&2
    return 0
  fi
  if [ -n "$result" ]; then expect_eq "JSON result" "$(json_field result)" "$result"; fi
}

# A refused call writes nothing to stdout, or, when the job itself stopped at
# a check before its first write, its JSON line with nothing written.
expect_refused() {
  expect_exit 2
  [ -s "$V_OUT" ] || return 0
  expect_eq "JSON result of a refused job" "$(json_field result)" "failed"
  expect_eq "bytes written by a refused job" "$(json_field bytes)" "0"
}
