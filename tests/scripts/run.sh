#!/usr/bin/env bash
# scripts/run with the real application server stand-in: the console is
# started only once the stand-in listens on every port of the configuration;
# when one is taken or the stand-in ends, the run says so and ends non-zero.
# The launcher is replaced by one that notes that it ran and whether the
# stand-in answered on its port by then. Then with the real launcher and
# console: a stop signal to the run closes the console down in order and
# ends everything the run started.
#   run.sh ZOLAPPSERVER ZOLHUB ZOLSERVERTEST
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
appserver="$(realpath "$1")"
zolhub="$(realpath "$2")"
console="$(realpath "$3")"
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
  for pid in $held $standin; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
  for pid in $(marked); do
    kill -KILL "$pid" 2>/dev/null || true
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
{ "sessions": [ { "strSessionID": "DEMO0001SESSION0000000000000000001", "lngHUBInstanceID": 1,
                  "strUserName": "USER01", "strUserDiNo": "123", "strUserSite": "0001", "strUserYear": "24",
                  "strServer": "127.0.0.1", "strPort": "$2", "booCanLog": true, "booCanLoadTest": true } ],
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

# 6. A stop signal while the console runs, as a service manager sends it to
#    the run alone or a terminal's Ctrl+C to its whole group: the console
#    closes down in order, storing its settings through zolhub, and zolhub,
#    the console, the X server of xvfb-run and the stand-in end with the run.
#    The launcher is the real zolhub with a journal of its calls.
real="$work/real"
mkdir -p "$real/tools/zolappserver" "$real/tools/zolhub" "$real/src"
ln -s "$appserver" "$real/tools/zolappserver/zolappserver"
ln -s "$console" "$real/src/ZOLServerTest"
printf '#!/usr/bin/env bash\nexec "%s" "$1" --journal "$ZOL_TEST_JOURNAL" "${@:2}"\n' "$zolhub" \
  >"$real/tools/zolhub/zolhub"
chmod +x "$real/tools/zolhub/zolhub"

# Start-up is over once the alive check that handed the console's handle to
# zolhub has ticked once more: a signal before that ends the console at
# once, with nothing to store.
startup_over() {
  awk '/"member":"lnghWndfrmMain"/ { if (/"kind":"let"/) handed = 1; else if (handed && /"kind":"get"/) over = 1 }
       END { exit !over }' "$1" 2>/dev/null
}

# stop_run SIGNAL WHOM DISPLAY: WHOM "run" signals the script's process
# alone, "group" its process group; DISPLAY "none" runs it under xvfb-run.
stop_run() {
  local signal="$1" whom="$2" display="$3" case="$work/stop-$1-$2-$3" script="" deadline
  local -a env=(env -u ZOLHUB_SOCKET)
  [ "$display" = none ] && env+=(-u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY)
  env+=("$mark" ZOL_SKIP_BUILD=1 ZOL_BUILD_DIR="$real" ZOL_CONFIG="$work/config.json"
    ZOL_TEST_JOURNAL="$case/journal" APPDATA="$case/appdata" HOME="$case/home" XDG_CONFIG_HOME="$case/config"
    XDG_DATA_HOME="$case/data" XDG_CACHE_HOME="$case/cache" XDG_RUNTIME_DIR="$case/runtime")
  mkdir -p "$case/home" "$case/runtime"
  chmod 700 "$case/runtime"
  # A job of its own, as a terminal's shell starts it: its own process group,
  # Ctrl+C not ignored.
  set -m
  "${env[@]}" timeout 120 bash -c 'echo $$ >"$1"; exec bash "$2"' - "$case/pid" "$root/scripts/run" \
    >"$case/out" 2>&1 &
  local job=$!
  set +m
  deadline=$((SECONDS + 60))
  until script="$(cat "$case/pid" 2>/dev/null)" && [ -n "$script" ] && startup_over "$case/journal"; do
    ((SECONDS < deadline)) && kill -0 "$job" 2>/dev/null ||
      { cat "$case/out"; fail "the console of the run ($signal, $whom, $display) did not start within 60 s"; }
    sleep 0.2
  done
  if [ "$whom" = group ]; then kill "-$signal" -- "-$job"; else kill "-$signal" "$script"; fi
  status=0
  wait "$job" || status=$?
  cat "$case/out"
  [ "$status" -ne 124 ] && [ "$status" -ne 137 ] || fail "scripts/run did not end on SIG$signal ($whom, $display)"
  [ -z "$(marked)" ] || {
    ps -o pid,args -p "$(marked | paste -sd,)" || true
    fail "after SIG$signal ($whom, $display) processes of the run still run: $(marked | tr '\n' ' ')"
  }
  grep -q '"member":"UpdateSettings"' "$case/journal" ||
    fail "the console did not store its settings on SIG$signal ($whom, $display)"
  grep -q CONNECTTWICE "$case/appdata/zol/zolhub/settings.json" ||
    fail "zolhub's store lacks the console's settings after SIG$signal ($whom, $display)"
  grep -q "stopping; closing the console down" "$case/out" || fail "scripts/run did not say it stops on SIG$signal"
}
# (SIGHUP takes the path of SIGTERM.)
stop_run TERM run none
stop_run INT group offscreen
echo "PASS"
