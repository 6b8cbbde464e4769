#!/usr/bin/env bash
# Two timing stations and a results screen sharing one race through a PostgreSQL server the
# test starts itself: two ln40sim readers feed two `ln40cli serve --event` stations, the
# first publishes the runner sheet, a `serve --no-reader` screen serves the event's results.
# Mid-run the server is stopped for a while and started again, and the second station is
# killed with SIGKILL and started again. At the end every journal line of both stations is on
# the server exactly once, every message of both simulators among them, the first reader saw
# no retry (the server never held up an acknowledgement), and the screen's
# /api/results.json equals `ln40cli results --event --json`.
#
# LN40_EVENT_OUTAGE_SECONDS (default 3) is how long the server is away; the soak run uses 10.
# Exits 77 when PostgreSQL is not installed.
set -u
cli=$1
sim=$2
pg_server=$3
outage=${LN40_EVENT_OUTAGE_SECONDS:-3}
count=${LN40_EVENT_MESSAGES:-300}
rate=${LN40_EVENT_RATE:-50}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/test_helpers.sh"

work=$(mktemp -d)
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  bash "$pg_server" stop "$work/pg" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

url=$(bash "$pg_server" start "$work/pg")
status=$?
if [ "$status" -eq 77 ]; then echo "SKIPPED: PostgreSQL is not installed (Debian package postgresql)"; exit 77; fi
[ "$status" -eq 0 ] || { echo "FAILED: the PostgreSQL server did not start"; exit 1; }
sql() { psql "$url" -X -q -A -t -c "$1"; }

# The runner sheet: every start number the readers send, in three classes; one runner's
# name has quotes and semicolons.
{
  echo 'Fornavn;Etternavn;Klasse;Klubb;Kjønn;Løype;Startnr;Brikkenr;Starttid;Kid;Inkomst;Sluttid'
  for n in $(seq 1 "$count"); do
    echo "Runner$n;Family$n;H$((n % 3 + 20));Club$((n % 7));M;1;$n;;10:00:00;;;"
  done
  cat <<'LINE'
"O""Brien; 'x';--";"Dahl;""";H21;Club;M;1;"7"";";;10:00:00;;;
LINE
} | iconv -f UTF-8 -t WINDOWS-1252 > "$work/sheet.csv"

start_sim() {  # start_sim N CLOCK: a reader behind $work/readerN, its clock starting at CLOCK
  "$sim" --clock-start "$2" --fast --rate "$rate" --count "$count" --seed "$1" --settle 2 --wait-for-program \
    --link "$work/reader$1" --sent "$work/sent$1.txt" --exit-when-done --linger 3000 \
    > "$work/sim$1.out" 2> "$work/sim$1.err" &
  sim_pids[$1]=$!
  pids+=($!)
}
start_station() {  # start_station N [options]: serve on reader N as station "Finish N"
  local n=$1; shift
  "$cli" serve --port "$work/reader$n" --data-dir "$work/d$n" --nulltime 10:00:00 --autosave-every 0 \
    --event "$url" --station "Finish $n" "$@" < /dev/null >> "$work/serve$n.err" 2>&1 &
  station_pids[$n]=$!
  pids+=($!)
}
declare -a sim_pids station_pids
# The second reader's clock runs 2 s ahead: its runners are marked, with both times.
start_sim 1 000:00.000
start_sim 2 000:02.000
wait_for 10 test -L "$work/reader1" -a -L "$work/reader2" || { echo "FAILED: the simulators did not start"; exit 1; }
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
port=$(free_port)
station_port=$(free_port)
# The first station serves the event's live results too; the second has no sheet of its own
# and follows the event's.
start_station 1 --sheet "$work/sheet.csv" --publish-sheet --http "127.0.0.1:$station_port"
start_station 2 --sheet-out "$work/sheet2.csv"
"$cli" serve --event "$url" --http "127.0.0.1:$port" --no-reader > "$work/screen.err" 2>&1 &
screen_pid=$!
pids+=($screen_pid)

acknowledged() { grep -c '^send ' "$work/sent$1.txt" 2>/dev/null || true; }
past() { [ "$(acknowledged "$1")" -ge "$2" ] 2>/dev/null; }
check "the first station runs" wait_for 120 past 1 $((count / 5))

# The server goes away mid-run and comes back; the stations go on meanwhile.
# Halfway through, the second station is killed and started again, while the readers go on.
bash "$pg_server" stop "$work/pg"
half=$(awk -v s="$outage" 'BEGIN { print s / 2 }')
sleep "$half"
check "the second station is killed" kill -KILL "${station_pids[2]}"
wait "${station_pids[2]}" 2>/dev/null
start_station 2 --sheet-out "$work/sheet2.csv"
sleep "$half"
bash "$pg_server" start "$work/pg" > /dev/null
check "the server came back" test -n "$(sql 'SELECT 1')"

check "the first reader is done" wait_for 120 gone "${sim_pids[1]}"
check "the second reader is done" wait_for 120 gone "${sim_pids[2]}"
# The first station's live results are the event's: it shows the second station's runners.
station_shows_event() {
  "$cli" results --event "$url" "$work/running.htm" --json "$work/running.json" 2> /dev/null &&
    python3 -c 'import json, sys, urllib.request
got = json.load(urllib.request.urlopen(sys.argv[1]))
want = json.load(open(sys.argv[2]))
sys.exit(0 if [c["results"] for c in got["classes"]] == [c["results"] for c in want["classes"]] else 1)' \
      "http://127.0.0.1:$station_port/api/results.json" "$work/running.json"
}
check "a station's live results with --event are the event's" wait_for 10 station_shows_event
for n in 1 2; do
  kill -TERM "${station_pids[$n]}"
  wait "${station_pids[$n]}" 2>/dev/null
done
check "the second station took the event's runner sheet" grep -q 'Runner sheet of the event: revision 1' "$work/serve2.err"
check "and kept it at its end" grep -q 'Brien' "$work/sheet2.csv"

# Every line of each station's journal is on the server once, with its bytes.
journal_lines() {  # the station's journal: sequence and line (hex), one a line
  python3 - "$work/d$1/journal.sqlite" <<'PY'
import sqlite3, sys
for sequence, line in sqlite3.connect(sys.argv[1]).execute("SELECT sequence, bytes FROM lines ORDER BY sequence"):
    print(sequence, bytes(line).hex())
PY
}
for n in 1 2; do
  journal_lines "$n" > "$work/journal$n.txt"
  sql "SELECT sequence || ' ' || encode(line, 'hex') FROM reads WHERE station = 'Finish $n' ORDER BY sequence" \
    > "$work/server$n.txt"
  check "station $n: every journal line on the server exactly once" cmp "$work/journal$n.txt" "$work/server$n.txt"
  check "station $n: lines forwarded ($(wc -l < "$work/server$n.txt"))" test "$(wc -l < "$work/server$n.txt")" -gt "$count"
  grep '^send ' "$work/sent$n.txt" | cut -c6- | sort -u > "$work/sent_messages$n.txt"
  sql "SELECT convert_from(line, 'LATIN1') FROM reads WHERE station = 'Finish $n'" | tr -d '\r' \
    | sort -u > "$work/server_messages$n.txt"
  check "station $n: every message of its reader on the server" \
    test -z "$(comm -23 "$work/sent_messages$n.txt" "$work/server_messages$n.txt")"
done
check "the server has no line twice" test "$(sql 'SELECT count(*) - count(DISTINCT (station, sequence)) FROM reads')" -eq 0
check "the first reader: nothing acknowledged late while the server was away" \
  test "$(grep -c '^retry ' "$work/sent1.txt")" -eq 0
check "the first station said once that the server was unreachable" \
  test "$(grep -c 'the lines are kept and sent when it returns' "$work/serve1.err")" -eq 1
check "and that it was back" grep -q 'Event database reachable again' "$work/serve1.err"
sql "SELECT cells[1] || '|' || cells[2] || '|' || cells[7] FROM sheet_rows WHERE cells[3] = 'H21' AND cells[1] LIKE 'O%'" \
  > "$work/quoted.txt"
check "the name with quotes and semicolons arrived unchanged" test "$(cat "$work/quoted.txt")" = "O\"Brien; 'x';--|Dahl;\"|7\";"

# The screen follows the merged data: its results equal those of ln40cli results.
"$cli" results --event "$url" "$work/results.htm" --json "$work/expected.json" 2> "$work/results.err"
check "ln40cli results --event" test -s "$work/expected.json"
same_results() {  # same_results [PORT]
  curl -s "http://127.0.0.1:${1:-$port}/api/results.json" > "$work/screen.json" &&
    python3 - "$work/screen.json" "$work/expected.json" <<'PY'
import json, sys
screen, expected = (json.load(open(path)) for path in sys.argv[1:])
for data in (screen, expected):
    data.pop("version", None)
    data.pop("latest", None)  # the speaker's latest finishers: since the screen began
if screen != expected:
    with open(sys.argv[1] + ".diff", "w") as out:
        for key in expected:
            if screen.get(key) != expected.get(key):
                print(key, json.dumps(screen.get(key))[:600], json.dumps(expected.get(key))[:600], file=out)
    sys.exit(1)
PY
}
check "the results screen's /api/results.json equals ln40cli results over the merged data" wait_for 10 same_results
same_results || cat "$work/screen.json.diff"
check "the results list has runners" grep -q 'Runner' "$work/results.htm"
python3 - "$work/expected.json" > "$work/marked.txt" <<'PY'
import json, sys
results = [r for c in json.load(open(sys.argv[1]))["classes"] for r in c["results"]]
marked = [r for r in results if "stationTimes" in r]
print(len(marked), sum(len(r["stationTimes"]) == 2 and r["stationTimes"][0] < r["stationTimes"][1] for r in marked))
PY
read -r marked with_both < "$work/marked.txt"
check "runners read by both stations 2 s apart carry both times ($marked)" test "$marked" -gt 0 -a "$with_both" -eq "$marked"
check "and are marked in the result list" test "$(grep -o '>\*<' "$work/results.htm" | wc -l)" -eq "$marked"
listed=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(sum(len(c["results"]) for c in d["classes"]))' "$work/expected.json")
check "the results hold every runner read by either station ($listed)" \
  test "$listed" -eq "$(sql 'SELECT count(DISTINCT start_number) FROM reads WHERE matched')"

[ "$failures" -eq 0 ] || tail -n 8 "$work"/serve*.err "$work"/screen.err
echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
