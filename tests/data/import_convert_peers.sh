#!/usr/bin/env bash
# Programs nobody here wrote on both sides of armctl: mdbtools reads the Jet file that
# "armctl db convert" converts and the sqlite3 shell reads the result; the sqlite3 shell
# writes the product base that "armctl import" reads.
set -euo pipefail
armctl=$1
jet=$2
# The sample Jet files live beside the repository; without them there is nothing to convert,
# which skips this test (77), or fails it when TKM_REQUIRE_SAMPLES is set (CI sets it).
if [ ! -f "$jet" ]; then
    missing=$(realpath -m "$jet")
    if [ -n "${TKM_REQUIRE_SAMPLES:-}" ] && [ "$TKM_REQUIRE_SAMPLES" != 0 ]; then
        echo "sample Jet file $missing not found, and TKM_REQUIRE_SAMPLES is set" >&2
        exit 1
    fi
    echo "sample Jet file $missing not found"
    exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$armctl" db convert "$jet" "$dir/ws" >/dev/null
db="$dir/ws/ZemkoARM.sqlite"
[ "$(sqlite3 "$db" 'PRAGMA integrity_check')" = ok ]
[ -z "$(sqlite3 "$db" 'PRAGMA foreign_key_check')" ]
mdb-tables -1 "$jet" | while IFS= read -r table; do
    [ -n "$table" ] || continue
    expected=$(mdb-count "$jet" "$table")
    got=$(sqlite3 "$db" "SELECT count(*) FROM \"$table\"")
    [ "$expected" = "$got" ] || { echo "$table: $got rows, mdbtools counts $expected"; exit 1; }
done
# A small table, value for value as mdbtools exports it.
[ "$(mdb-export -H -Q -d '|' "$jet" Shippers)" = \
  "$(sqlite3 -separator '|' "$db" 'SELECT * FROM Shippers ORDER BY ShipperID')" ]
# Converting into a workspace that exists is refused.
if "$armctl" db convert "$jet" "$dir/ws" 2>/dev/null; then echo "second convert succeeded"; exit 1; fi

# A product base written by the sqlite3 shell, one site with a hexadecimal image in upper case.
hex=$(head -c 8192 /dev/zero | tr '\0' '\253' | od -An -v -tx1 | tr -d ' \n' | tr a-f A-F)
base="$dir/base.ptr"
sqlite3 "$base" <<SQL
CREATE TABLE Configuration (date DATETIME TEXT, confdata MEMO TEXT, street INTEGER, house TEXT,
  podezd INTEGER, remarks TEXT, ordppl INTEGER, org INTEGER, manager INTEGER, dogov TEXT,
  cost REAL, montaz INTEGER, done_date TEXT, garant INTEGER, end_servis_date TEXT,
  model INTEGER, serial_namber TEXT, release TEXT);
CREATE TABLE Org (Key INTEGER, Org TEXT);
CREATE TABLE Street (Key TEXT, Street TEXT);
CREATE TABLE Zakaz (Key INTEGER, Orders TEXT);
CREATE TABLE Model (Key INTEGER, Model TEXT);
CREATE TABLE Manager (Key INTEGER, Manager TEXT);
CREATE TABLE Montaz (Key INTEGER, Montaz TEXT);
INSERT INTO Street VALUES ('5', 'Садовая');
INSERT INTO Configuration (date, confdata, street, house) VALUES ('2003-01-02', '$hex', 5, '7');
SQL
"$armctl" db init "$dir/site" >/dev/null
out=$(cd "$dir/site" && "$armctl" import "$base")
[ "$out" = "appended 1 records, converted 1 images" ] || { echo "$out"; exit 1; }
site="$dir/site/ZemkoARM.sqlite"
[ "$(sqlite3 "$site" "SELECT length(\"КФ\") || '|' || hex(substr(\"КФ\", 1, 2)) || '|' || \"Улица\" || '|' || typeof(\"Организация\") FROM \"База изделий\"")" = "8192|ABAB|Садовая|null" ]
echo ok
