#!/usr/bin/env bash
# armctl db init makes a workspace that the sqlite3 shell reads: a sound file, the tables,
# the sample sites, and text that stays text.
set -euo pipefail
armctl=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$armctl" db init "$dir/ws" --demo >/dev/null
db="$dir/ws/ZemkoARM.sqlite"
[ "$(sqlite3 "$db" 'PRAGMA integrity_check')" = ok ]
tables=$(sqlite3 "$db" "SELECT group_concat(name, '|') FROM (SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name)")
# The editor's work tables are each connection's own: none in the file.
[ "$tables" = "База изделий" ] || { echo "tables: $tables"; exit 1; }
[ "$(sqlite3 "$db" 'SELECT count(*) > 1 FROM "База изделий"')" = 1 ]
sqlite3 "$db" "INSERT INTO \"База изделий\" (\"Дом\", \"Примечание\") VALUES ('0123', '007')"
[ "$(sqlite3 "$db" 'SELECT typeof("Дом") || typeof("Примечание") FROM "База изделий" ORDER BY rowid DESC LIMIT 1')" = texttext ]
# The data-link file is UTF-16LE with a byte-order mark.
[ "$(head -c 2 "$dir/ws/ZemkoARM.udl" | od -An -tx1 | tr -d ' ')" = fffe ]
# A second init into the same folder is refused and leaves the files alone.
if "$armctl" db init "$dir/ws" 2>/dev/null; then echo "second init succeeded"; exit 1; fi
[ "$(sqlite3 "$db" 'PRAGMA integrity_check')" = ok ]
echo ok
