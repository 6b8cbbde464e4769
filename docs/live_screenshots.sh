#!/usr/bin/env bash
# Takes docs/live_results.png and docs/live_latest.png: the live results' /results and
# /latest pages in headless Chromium at a phone's width (390 x 844), while `ln40cli serve
# --http` runs a small race that a simulated reader sends. Needs chromium. Not part of the
# tests.
#
#   docs/live_screenshots.sh [OUT_DIR]   (BUILD_DIR chooses the build folder, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
out_dir=${1:-docs}
chromium=$(command -v chromium || command -v chromium-browser || true)
[ -n "$chromium" ] || { echo "live_screenshots.sh: needs chromium (apt-get install chromium)" >&2; exit 1; }
cmake -S . -B "$build_dir" -G Ninja >/dev/null
cmake --build "$build_dir" --target ln40cli ln40sim

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# A start list of twelve runners in three classes, starting from 10:01 a minute apart.
{
  printf 'Fornavn,Etternavn,Klasse,Klubb,Kjønn,Løype,Startnr,Brikkenr,Starttid,Kid,Inkomst,Sluttid\r\n'
  printf '%s\r\n' \
    'Kari,Nordmann,D21,IL Tyrving,K,,1,,10:01:00,,,' \
    'Ola,Haugen,H21,Freidig,M,,2,,10:02:00,,,' \
    'Ingrid,Bakken,D21,Lillomarka OL,K,,3,,10:03:00,,,' \
    'Per,Solberg,H21,IL Tyrving,M,,4,,10:04:00,,,' \
    'Åse,Lunde,D21,Freidig,K,,5,,10:05:00,,,' \
    'Erik,Østby,H21,Bækkelagets SK,M,,6,,10:06:00,,,' \
    'Knut,Dahl,H 50,Lillomarka OL,M,,7,,10:07:00,,,' \
    'Siri,Moen,D21,Bækkelagets SK,K,,8,,10:08:00,,,' \
    'Lars,Berg,H21,Fossum IF,M,,9,,10:09:00,,,' \
    'Tor,Hansen,H 50,Fossum IF,M,,10,,10:10:00,,,' \
    'Anne,Kvist,D21,IL Tyrving,K,,11,,10:11:00,,,' \
    'Jon,Aas,H 50,Freidig,M,,12,,10:12:00,,,'
} >"$work/start.csv"
# Nine finishes by the reader's clock (minutes:seconds after the nulltime 10:00:00); the
# last three runners are still out. The ninth comes later, so that it alone flashes as new.
printf '%s\n' A01000001031:12.000 A01000002034:05.000 A01000004036:40.000 A01000003037:02.000 \
  A01000006039:31.000 A01000005040:18.000 A01000007041:55.000 A01000008042:10.000 >"$work/first.txt"
printf '%s\n' A01000009043:27.000 >"$work/last.txt"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$build_dir/tools/ln40cli/ln40cli" serve --port "$work/reader" --reconnect --sheet "$work/start.csv" \
  --data-dir "$work/data" --nulltime 10:00:00 --race "Vårløpet" --sub "Sprint" --autosave-every 0 \
  --http "127.0.0.1:$port" </dev/null 2>"$work/serve.log" &
pids+=($!)
for _ in $(seq 100); do curl -sf "http://127.0.0.1:$port/" >/dev/null && break; sleep 0.1; done
send() {  # send SCRIPT FINISHES: a simulated reader sends the script, until the results hold FINISHES
  "$build_dir/tools/ln40sim/ln40sim" --fast --script "$1" --rate 4 --wait-for-program --link "$work/reader" \
    --exit-when-done >/dev/null 2>"$work/sim.log"
  for _ in $(seq 100); do [ "$(finishes)" -ge "$2" ] && return; sleep 0.2; done
  echo "live_screenshots.sh: the results did not come:" >&2
  cat "$work/serve.log" "$work/sim.log" >&2
  exit 1
}
finishes() {
  curl -sf "http://127.0.0.1:$port/api/results.json" |
    python3 -c 'import json, sys; print(sum(len(c["results"]) for c in json.load(sys.stdin)["classes"]))' 2>/dev/null ||
    echo 0
}
send "$work/first.txt" 8
sleep 9  # the flash of a new finisher lasts 8 s
send "$work/last.txt" 9

mkdir -p "$out_dir"
shot() {  # shot PATH FILE
  "$chromium" --headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir="$work/chromium" \
    --window-size=390,844 --screenshot="$out_dir/$2" \
    "http://127.0.0.1:$port$1" 2>"$work/chromium.log" ||
    { cat "$work/chromium.log" >&2; exit 1; }
  echo "live_screenshots.sh: $1 -> $out_dir/$2"
}
shot /results live_results.png
shot /latest live_latest.png
