#!/usr/bin/env bash
# ln40cli iof-import and iof-export: the federation's example start list into a runner sheet,
# a race exported as an IOF start list and result list (validated against the federation's
# schema with xmllint where both are there) and read back, a club system's entry file
# recognised, and what is refused.
set -u
cli=$1
iof_data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/test_helpers.sh"

if [ -f "$iof_data/examples/StartList1.xml" ]; then
  "$cli" iof-import "$iof_data/examples/StartList1.xml" "$work/start.csv" 2> "$work/import.err"
  check "iof-import exits 0" test $? -eq 0
  check "iof-import sheet" cmp "$work/start.csv" <(printf '%s\r\n' \
    'Fornavn,Etternavn,Klasse,Klubb,Kjønn,Løype,Startnr,Brikkenr,Starttid,Kid,Inkomst,Sluttid' \
    'George,Wood,Men Elite,OC Back and Forth,,,101,794021,10:00:00,1,,' \
    'Edgar,Martin,Men Elite,Bushmen OC,,,102,299482,10:03:00,2,,' \
    'Toni,Lawson,Open,Doubtful Direction,,,,973078,10:20:00,3,,')
  check "iof-import race name" grep -qx 'Race name: Example event' "$work/import.err"
  check "iof-import count" grep -qx 'Runners imported: 3' "$work/import.err"
else
  echo "skipped: the federation's examples (no $iof_data/examples)"
fi

printf '%s\r\n' \
  'Fornavn,Etternavn,Klasse,Klubb,Kjønn,Løype,Startnr,Brikkenr,Starttid,Kid,Inkomst,Sluttid' \
  'Kari,"Dahl & <Sønn> ""K""",D21,IL Øst,K,B,1,501,10:00:00,11,10:40:00,00:40:00' \
  'Ola,Nordmann,H21,IL Nor,M,A,2,502,10:01:00,12,10:46:00,00:45:00' \
  'Per,Berg,H21,IL Nor,M,A,3,503,10:02:00,13,,' > "$work/race.csv"
for what in startlist results; do
  "$cli" iof-export "$what" "$work/race.csv" "$work/$what.xml" --date 2026-06-14 --race 'Vårløpet' 2> "$work/$what.err"
  check "iof-export $what exits 0" test $? -eq 0
  check "iof-export $what race date" grep -q '<StartTime>2026-06-14T10:00:00[+-][0-9][0-9]:[0-9][0-9]</StartTime>' "$work/$what.xml"
  check "iof-export $what event" grep -q '<Name>Vårløpet</Name>' "$work/$what.xml"
  if command -v xmllint > /dev/null && [ -f "$iof_data/IOF.xsd" ]; then
    check "iof-export $what valid" xmllint --noout --schema "$iof_data/IOF.xsd" "$work/$what.xml"
  else
    echo "skipped: schema validation of $what (xmllint or $iof_data/IOF.xsd missing)"
  fi
  "$cli" iof-import "$work/$what.xml" "$work/back.csv" 2> /dev/null
  check "iof-export $what read back" cmp <(sort "$work/back.csv") <(printf '%s\r\n' \
    'Fornavn,Etternavn,Klasse,Klubb,Kjønn,Løype,Startnr,Brikkenr,Starttid,Kid,Inkomst,Sluttid' \
    'Kari,"Dahl & <Sønn> ""K""",D21,IL Øst,K,B,1,501,10:00:00,11,,' \
    'Ola,Nordmann,H21,IL Nor,M,A,2,502,10:01:00,12,,' \
    'Per,Berg,H21,IL Nor,M,A,3,503,10:02:00,13,,' | sort)
done
check "results status" grep -q '<Status>DidNotStart</Status>' "$work/results.xml"
check "results time" grep -q '<Time>2400</Time>' "$work/results.xml"

# The club system's own entry file goes to its own import.
printf '<?xml version="1.0" encoding="UTF-8"?>\n<EntryList><Eventname>Klubbl\xc3\xb8p</Eventname><SingleEntry><EntryClass shortName="A"/><Person sex="F" clubName="IL Nor"><PersonName><Family>Dahl</Family><Given>Kari</Given></PersonName><Identity value="11"/></Person></SingleEntry></EntryList>\n' > "$work/club.xml"
"$cli" iof-import "$work/club.xml" "$work/club.csv" 2> "$work/club.err"
check "club file exits 0" test $? -eq 0
check "club file sheet" grep -q '^Kari,Dahl,A,IL Nor,F,,,,,11,,' "$work/club.csv"
check "club file race name" grep -qx 'Race name: Klubbløp' "$work/club.err"

# Refused with a message naming what was found, and no output written.
printf '<settings/>\n' > "$work/other.xml"
"$cli" iof-import "$work/other.xml" "$work/other.csv" 2> "$work/other.err"
check "other XML refused" test $? -eq 1
check "other XML message" grep -q 'its root element is <settings> without a namespace' "$work/other.err"
check "other XML no output" test ! -e "$work/other.csv"
"$cli" iof-export results "$work/race.csv" "$work/x.xml" --date 2026-13-01 2> "$work/date.err"
check "bad date refused" grep -q 'Invalid date: 2026-13-01 (expected YYYY-MM-DD)' "$work/date.err"
"$cli" iof-export splits "$work/race.csv" "$work/x.xml" 2> "$work/kind.err"
check "unknown list refused" grep -q 'iof-export writes a startlist or results, not splits' "$work/kind.err"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
