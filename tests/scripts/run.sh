#!/usr/bin/env bash
# scripts/run with the real application server stand-in: the console is
# started only once the stand-in listens on every port of the configuration;
# when one is taken or the stand-in ends, the run says so and ends non-zero.
# The launcher is replaced by one that notes that it ran and whether the
# stand-in answered on its port by then.
#   run.sh ZOLAPPSERVER
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
appserver="$(realpath "$1")"
work="$(mktemp -d)"
held=""
standin=""
# Every process a run of scripts/run starts carries this in its environment.
mark="ZOL_RUN_TEST_MARK=$$.$RANDOM"
marked() {
  local e
  for e in /proc/[0-9]*/environ; do
    grep -qsaF "$mark" "$e" && echo "${e//[^0-9]/}"
  done
  return 0
}
cleanup() {
  for pid in $held $standin $(marked); do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A build folder with the real stand-in and a launcher that only takes notes.
build="$work/build"
mkdir -p "$build/tools/zolappserver" "$build/tools/zolhub"
ln -s "$appserver" "$build/tools/zolappserver/zolappserver"
cat >"$build/tools/zolhub/zolhub" <<'EOF'
#!/usr/bin/env bash
answered=no
if exec 3<>"/dev/tcp/127.0.0.1/$ZOL_TEST_PORT"; then answered=yes; fi
echo "$answered $*" >"$ZOL_TEST_LAUNCHED"
EOF
chmod +x "$build/tools/zolhub/zolhub"

# start_standin OUT MODULE: a stand-in for one module on a free port; sets
# standin once it listens.
start_standin() {
  "$appserver" --config "$root/config/demo.json" --module "$2" --port 0 --no-log >"$1" &
  standin=$!
  for _ in $(seq 400); do
    grep -qs '^LISTENING ' "$1" && return 0
    sleep 0.05
  done
  fail "a stand-in of the test did not start"
}
port_in() { sed -n 's/^LISTENING [^ ]* //p' "$1"; }

config() {  # config SY01-PORT GL01-PORT
  cat >"$work/config.json" <<EOF
{ "sessions": [ { "strSessionID": "DEMO0001SESSION0000000000000000001", "lngHUBInstanceID": 1 } ],
  "servers": [
    { "name": "SY01", "app": "ZSYSTEM", "module": "HUB", "address": "127.0.0.1", "port": $1 },
    { "name": "GL01", "app": "ZFINANCE", "module": "VAVOZO", "address": "127.0.0.1", "port": $2 } ] }
EOF
}

# run PORT [BUILD]: scripts/run as a user starts it, without install and
# build; the launcher tries PORT.
run() {
  rm -f "$work/launched"
  status=0
  ZOL_SKIP_BUILD=1 ZOL_BUILD_DIR="${2:-$build}" ZOL_CONFIG="$work/config.json" ZOL_TEST_PORT="$1" \
    ZOL_TEST_LAUNCHED="$work/launched" QT_QPA_PLATFORM=offscreen \
    timeout 60 bash "$root/scripts/run" --console-argument >"$work/out" 2>&1 || status=$?
  cat "$work/out"
}

# 1. A stand-in left over from an earlier run holds the port of GL01; the
#    port of SY01, before it in the file, is free.
start_standin "$work/free.out" SY01
free="$(port_in "$work/free.out")"
kill "$standin"
wait "$standin" 2>/dev/null || true
start_standin "$work/held.out" GL01
held="$standin"
standin=""
taken="$(port_in "$work/held.out")"
[ "$taken" != "$free" ] || fail "no second free port"
config "$free" "$taken"
run "$free"
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "scripts/run ended with $status when port $taken was taken"
grep -q "port $taken of GL01 cannot be used" "$work/out" || fail "the message does not name port $taken"
grep -q "ZOL_CONFIG" "$work/out" || fail "the message does not say how to choose other ports"
[ ! -e "$work/launched" ] || fail "the console was started"
grep -q "stand-in running" "$work/out" && fail "scripts/run said the stand-in runs"
kill -0 "$held" || fail "the stand-in that held the port was harmed"

# 2. A stand-in that ends for another reason: no console either.
printf '{ "servers": [] }' >"$work/config.json"
run "$free"
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "scripts/run ended with $status on a bad configuration"
grep -q "Cannot start the application server stand-in: it ended with exit status 2" "$work/out" ||
  fail "the message does not say the stand-in ended"
[ ! -e "$work/launched" ] || fail "the console was started"

# 3. A stand-in that never gets to listen is given up after the time limit.
silent="$work/silent"
mkdir -p "$silent/tools/zolappserver"
cp -r "$build/tools/zolhub" "$silent/tools/"
printf '#!/usr/bin/env bash\necho $$ >"%s"\nexec sleep 60\n' "$work/silent.pid" >"$silent/tools/zolappserver/zolappserver"
chmod +x "$silent/tools/zolappserver/zolappserver"
ZOL_APPSERVER_WAIT=1 run "$free" "$silent"
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "scripts/run ended with $status for a stand-in that never listens"
grep -q "was not listening on every port of $work/config.json within 1 s" "$work/out" ||
  fail "the message does not say the stand-in was given up"
[ ! -e "$work/launched" ] || fail "the console was started"
! kill -0 "$(cat "$work/silent.pid")" 2>/dev/null || fail "the stand-in that never listened still runs"

# 5. A word in ZOL_APPSERVER_WAIT: said at once, and the run ends with nothing
#    of its own left running and no temporary folder, also when its output
#    goes through a pipe, which waits for every process that holds it.
mkdir "$work/tmp"
status=0
env "$mark" TMPDIR="$work/tmp" ZOL_APPSERVER_WAIT=abc ZOL_SKIP_BUILD=1 ZOL_BUILD_DIR="$build" \
  ZOL_CONFIG="$work/config.json" ZOL_TEST_PORT="$free" ZOL_TEST_LAUNCHED="$work/launched" QT_QPA_PLATFORM=offscreen \
  timeout 20 bash -c 'set -o pipefail; bash "$1" 2>&1 | cat' - "$root/scripts/run" >"$work/out" || status=$?
cat "$work/out"
[ "$status" -ne 124 ] || fail "scripts/run | cat did not return with a word in ZOL_APPSERVER_WAIT"
[ "$status" -ne 0 ] || fail "scripts/run ended with 0 with a word in ZOL_APPSERVER_WAIT"
grep -q 'ZOL_APPSERVER_WAIT must be a whole number of seconds from 1 to 99999, not "abc"' "$work/out" ||
  fail "the message does not say what is wrong with ZOL_APPSERVER_WAIT"
[ ! -e "$work/launched" ] || fail "the console was started"
sleep 0.2
[ -z "$(marked)" ] || fail "processes of the run still run: $(marked | tr '\n' ' ')"
[ -z "$(ls -A "$work/tmp")" ] || fail "the run left $(ls -A "$work/tmp") in its temporary folder"

# 4. Every port free: the console starts with the stand-in listening, and the
#    stand-in ends with the run.
kill "$held"
wait "$held" 2>/dev/null || true
held=""
config "$free" "$taken"
run "$taken"
[ "$status" -eq 0 ] || fail "scripts/run ended with $status with every port free"
grep -q "Application server stand-in running" "$work/out" || fail "no word of the running stand-in"
[ -e "$work/launched" ] || fail "the console was not started"
read -r answered args <"$work/launched"
[ "$answered" = yes ] || fail "the stand-in did not answer on port $taken when the console started"
[ "$args" = "launch --config $work/config.json --program $build/src/ZOLServerTest -- --console-argument" ] ||
  fail "the launcher was given: $args"
pid="$(sed -n 's/.*stand-in running (pid \([0-9]*\),.*/\1/p' "$work/out")"
! kill -0 "$pid" 2>/dev/null || fail "the stand-in still runs after the run"
echo "PASS"
