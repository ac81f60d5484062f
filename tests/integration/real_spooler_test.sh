#!/usr/bin/env bash
# Prints through a private CUPS scheduler with the default destination: the
# fronts and the backs must arrive as two raw jobs, titled by side, byte for
# byte what the same run sends to standard output. A run ended by SIGTERM
# in the middle of its fronts must leave no job. Then the scheduler is taken
# away and the failure must be clear.
# Usage: real_spooler_test.sh FLIPWISE PRELOAD, where PRELOAD is the library
# that can pause the program at its first file write.
set -euo pipefail
flipwise=$(readlink -f "$1")
preload=$(readlink -f "$2")

skip() { echo "skipped: $*"; exit 77; }
command -v cupsd >/dev/null && command -v lpadmin >/dev/null && command -v lp >/dev/null ||
  skip "cupsd, lpadmin or lp is not installed (packages cups-daemon cups-client)"
[ "$(id -u)" -eq 0 ] || skip "the private scheduler's capture backend must run as root"

dir=$(mktemp -d "${TMPDIR:-/tmp}/flipwise-cups-XXXXXX")
scheduler=
cleanup() {
  [ -n "$scheduler" ] && kill "$scheduler" 2>/dev/null && wait "$scheduler" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*"
  echo "--- scheduler log"; cat "$dir/log/error_log" 2>/dev/null || true
  exit 1
}
trap 'fail "a command failed (line $LINENO)"' ERR

mkdir -p "$dir"/{conf,spool,cache,state,tmp,log,jobs,titles,home,work} "$dir/bin/backend"
chmod 0755 "$dir" "$dir/bin" "$dir/bin/backend"
ln -s /usr/lib/cups/daemon "$dir/bin/daemon"
ln -s /usr/lib/cups/notifier "$dir/bin/notifier"

# The backend writes each job to its own file, renamed into place when whole,
# and its title (the backend's third argument) beside it.
cat > "$dir/bin/backend/capture" <<'BACKEND'
#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct capture "Unknown" "Flipwise capture"'; exit 0; fi
jobs=${DEVICE_URI#capture:}
printf '%s\n' "$3" > "$jobs/../titles/job$1"
if [ -n "$6" ]; then cat "$6"; else cat; fi > "$jobs/.job$1" && mv "$jobs/.job$1" "$jobs/job$1"
BACKEND
chmod 0700 "$dir/bin/backend/capture"

cat > "$dir/cupsd.conf" <<CONF
Listen $dir/cups.sock
ErrorPolicy abort-job
Browsing No
WebInterface No
LogLevel warn
<Location />
  Order allow,deny
  Allow all
</Location>
CONF
cat > "$dir/cups-files.conf" <<CONF
ServerRoot $dir/conf
RequestRoot $dir/spool
CacheDir $dir/cache
StateDir $dir/state
TempDir $dir/tmp
ServerBin $dir/bin
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
SystemGroup root
CONF

cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" &
scheduler=$!
export CUPS_SERVER=$dir/cups.sock HOME=$dir/home
unset LPDEST PRINTER
# lpstat -r exits 0 whether or not a scheduler runs: its words tell.
running() { lpstat -r 2>/dev/null | grep -q '^scheduler is running'; }
for _ in $(seq 100); do running && break; sleep 0.1; done
running || fail "the scheduler did not start within 10 s"
lpadmin -p flipwise_test -E -v "capture:$dir/jobs"
lpadmin -d flipwise_test

cd "$dir/work"
printf 'page one\n\fpage two\n\fpage three\n' > three.txt

# -Pqueue, the habit of other tools, is a page length of 0: refused, with a
# word on how to choose the printer, and nothing printed.
status=0
"$flipwise" -c -Pflipwise_test three.txt < /dev/null 2> messages.txt || status=$?
[ "$status" -eq 2 ] || fail "-Pflipwise_test: status $status, expected 2"
[ "$(cat messages.txt)" = "$(printf '%s\n' \
    '***** page length 0 cannot be printed: -p takes a number of lines from 1' \
    '***** to choose the printer, use -sp<queue>')" ] || fail "-Pflipwise_test: $(cat messages.txt)"
echo "-Pqueue: refused, with a word on -sp"

# The same run to standard output is the reference: fronts, then backs.
printf 'k' | "$flipwise" -c -ss three.txt > reference.prn 2>/dev/null
printf 'k' | "$flipwise" -c three.txt 2> messages.txt || fail "the run failed: $(cat messages.txt)"
grep -q -- '3 pages-OK switch printer' messages.txt || fail "no flip prompt: $(cat messages.txt)"

for _ in $(seq 300); do [ -f "$dir/jobs/job2" ] && break; sleep 0.1; done
[ -f "$dir/jobs/job1" ] && [ -f "$dir/jobs/job2" ] || fail "the scheduler did not print two jobs"
sleep 0.5
[ "$(ls "$dir/jobs")" = "$(printf 'job1\njob2')" ] || fail "jobs received: $(ls "$dir/jobs")"
cat "$dir/jobs/job1" "$dir/jobs/job2" | cmp - reference.prn || fail "the jobs differ from the reference"
grep -q 'page one' "$dir/jobs/job1" && grep -q 'page three' "$dir/jobs/job1" &&
  ! grep -q 'page two' "$dir/jobs/job1" || fail "job 1 is not the fronts"
grep -q 'page two' "$dir/jobs/job2" && ! grep -q 'page one' "$dir/jobs/job2" || fail "job 2 is not the backs"
[ "$(cat "$dir/titles/job1" "$dir/titles/job2")" = "$(printf 'three.txt (fronts)\nthree.txt (backs)')" ] ||
  fail "the jobs are not titled by side: $(cat "$dir"/titles/*)"
echo "two raw jobs, fronts then backs, titled so, as on standard output"

# The backs in reverse order: the last sheet (page 3) has no back, so the
# backs' job begins with a blank back, then page 2.
printf 'k' | "$flipwise" -c -er three.txt 2> messages.txt || fail "-er failed: $(cat messages.txt)"
for _ in $(seq 300); do [ -f "$dir/jobs/job4" ] && break; sleep 0.1; done
[ -f "$dir/jobs/job3" ] && [ -f "$dir/jobs/job4" ] || fail "-er did not print two jobs: $(ls "$dir/jobs")"
cmp "$dir/jobs/job3" "$dir/jobs/job1" || fail "-er: the fronts differ from the default's"
{ printf '\r\f'; cat "$dir/jobs/job2"; } | cmp - "$dir/jobs/job4" || fail "-er: the backs do not begin with a blank back"
echo "-er: fronts, then a blank back and the backs"

# A queue by name: -sp<queue> prints there, not to the default one; a queue
# that does not exist is lp's word, a line of ours and status 2.
mkdir -p "$dir/second" && chmod 0755 "$dir/second"
lpadmin -p flipwise_second -E -v "capture:$dir/second"
printf 'k' | "$flipwise" -c -spflipwise_second three.txt 2> messages.txt || fail "-sp failed: $(cat messages.txt)"
for _ in $(seq 300); do [ "$(ls "$dir/second" | wc -l)" -eq 2 ] && break; sleep 0.1; done
cat "$dir"/second/job* | cmp - reference.prn || fail "-spflipwise_second: $(ls "$dir/second")"
status=0
"$flipwise" -c -spno_such_queue three.txt < /dev/null 2> messages.txt || status=$?
[ "$status" -eq 2 ] || fail "a missing queue: status $status, expected 2"
grep -q '^lp: ' messages.txt && grep -q '^\*\*\*\*\* the print spooler lp refused the job' messages.txt ||
  fail "a missing queue: $(cat messages.txt)"
echo "-sp: a queue by name; a missing one: $(grep '^lp: ' messages.txt)"

# SIGTERM in the middle of the fronts (the program pauses at its first
# write to a file of its own): the scheduler must get no job at all, not
# even an empty one.
for i in $(seq 20000); do echo "line $i of a long file"; done > big.txt
LD_PRELOAD=$preload PAUSE_AT_FILE_WRITE=10 ASAN_OPTIONS=verify_asan_link_order=0 \
  "$flipwise" -c big.txt 2> messages.txt &
program=$!
for _ in $(seq 200); do grep -q '^paused$' messages.txt && break; sleep 0.05; done
grep -q '^paused$' messages.txt || fail "the program did not pause: $(cat messages.txt)"
kill -TERM "$program"
status=0
wait "$program" || status=$?
[ "$status" -eq 143 ] || fail "SIGTERM during the fronts: status $status, expected 143"
grep -q '^\*\*\*\*\* nothing of big.txt was printed$' messages.txt || fail "no word of it: $(cat messages.txt)"
sleep 1
[ -z "$(lpstat -o flipwise_test)" ] || fail "a job is left in the queue: $(lpstat -o flipwise_test)"
[ "$(ls "$dir/jobs")" = "$(printf 'job1\njob2\njob3\njob4')" ] || fail "jobs received after SIGTERM: $(ls "$dir/jobs")"
echo "SIGTERM during the fronts: no job in the queue, none printed"

# No default destination, then no scheduler at all.
expect_refusal() {
  local status=0
  "$flipwise" -c three.txt < /dev/null 2> messages.txt || status=$?
  [ "$status" -eq 2 ] || fail "$1: status $status, expected 2"
  grep -q '^\*\*\*\*\* the print spooler lp refused the job' messages.txt || fail "$1: $(cat messages.txt)"
  echo "$1: $(tail -n 1 messages.txt)"
}
lpadmin -x flipwise_test
expect_refusal "no default destination"
kill "$scheduler"; wait "$scheduler" 2>/dev/null || true; scheduler=
expect_refusal "no scheduler"
echo "passed"
