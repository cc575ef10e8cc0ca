#!/usr/bin/env bash
# Installs what is missing, builds, and starts the workstation on a demo workspace.
# TKM_DB=postgres keeps the site database on a private PostgreSQL server in the workspace.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
workspace=${TKM_WORKSPACE:-$root/workspace}
armctl="$build/src/cli/armctl"

# The demo workspace is made once; later starts keep what was changed in it. On the first
# start the window opens the emulated reader on COM0 and a simulated AT24C64 in the workspace.
if [ ! -e "$workspace/ZemkoARM.udl" ]; then
  echo "Creating the demo workspace in $workspace"
  "$armctl" db init "$workspace" --demo
  "$armctl" ports open COM0
  "$armctl" ports set EEPROM "sim:$workspace/at24c64.bin"
fi

cleanup=()
trap 'for step in "${cleanup[@]}"; do eval "$step" || true; done' EXIT

# A private PostgreSQL cluster in the workspace: initdb and pg_ctl on a Unix socket in
# workspace/postgres, no network. The server refuses to run as root, so under root it runs as
# the postgres system user. The first start copies the workspace's SQLite sites into it and
# points ZemkoARM.udl at it (the SQLite link is kept as ZemkoARM-sqlite.udl).
pg_dir="$workspace/postgres"
udl_text() { # the data-link file as UTF-8 text (armctl writes UTF-16LE with a byte-order mark)
  if [ "$(head -c 2 "$1" | od -An -tx1 | tr -d ' ')" = fffe ]; then iconv -f UTF-16 -t UTF-8 "$1"; else cat "$1"; fi
}
if [ "${TKM_DB:-sqlite}" = postgres ] || udl_text "$workspace/ZemkoARM.udl" | grep -q "Data Source=$pg_dir;"; then
  pg_bin=$(pg_config --bindir 2>/dev/null || true)
  [ -x "$pg_bin/initdb" ] || pg_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n1)
  as_owner=()
  if [ "$(id -u)" -eq 0 ]; then as_owner=(runuser -u postgres --); fi
  if [ ! -d "$pg_dir/data" ]; then
    echo "Creating a PostgreSQL cluster in $pg_dir"
    mkdir -p "$pg_dir"
    chmod 700 "$pg_dir"
    [ "$(id -u)" -ne 0 ] || chown postgres: "$pg_dir"
    "${as_owner[@]}" "$pg_bin/initdb" -D "$pg_dir/data" -U postgres -A trust -E UTF8 \
      --locale=C.UTF-8 >"$pg_dir/initdb.log"
  fi
  "${as_owner[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -w \
    -o "-k '$pg_dir' -c listen_addresses='' -c unix_socket_permissions=0700" start >/dev/null
  cleanup+=("${as_owner[*]} '$pg_bin/pg_ctl' -D '$pg_dir/data' -m fast -w stop >/dev/null")
  echo "PostgreSQL runs on the socket in $pg_dir (psql -h $pg_dir -U postgres zemko)"

  if ! udl_text "$workspace/ZemkoARM.udl" | grep -q "Provider=PostgreSQL"; then
    echo "Copying the sites of the workspace into the database zemko"
    "$pg_bin/createdb" -h "$pg_dir" -U postgres zemko 2>/dev/null || true
    server_udl="$workspace/ZemkoARM-postgres.udl"
    printf '[oledb]\r\n; Everything after this line is an OLE DB initstring\r\nProvider=PostgreSQL;Data Source=%s;Initial Catalog=zemko;User ID=postgres\r\n' \
      "$pg_dir" >"$server_udl"
    cp "$workspace/ZemkoARM.udl" "$workspace/ZemkoARM-sqlite.udl"
    "$armctl" db copy "$workspace/ZemkoARM-sqlite.udl" "$server_udl" --replace
    cp "$server_udl" "$workspace/ZemkoARM.udl"
  fi
fi

# A stand-in serial reader: onewire-emu with the sample DS1996 and two keys, "COM0" pointing at
# it. Touch and lift devices with: echo "touch F7000000C0FFEE01" > "$workspace/onewire-emu/control"
emu_dir="$workspace/onewire-emu"
mkdir -p "$emu_dir"
if [ ! -e "$emu_dir/ds1996.bin" ] && [ -e "$root/samples/mk513-hu333.bin" ]; then
  cp "$root/samples/mk513-hu333.bin" "$emu_dir/ds1996.bin"
fi
"$build/tools/onewire-emu/onewire-emu" --ds1996 "$emu_dir/ds1996.bin" \
  --key 6300001A2B3C4D01 --key F7000000C0FFEE01 --turnaround 2 \
  --control "$emu_dir/control" </dev/null >"$emu_dir/replies.log" 2>"$emu_dir/onewire-emu.log" &
emu_pid=$!
cleanup=("kill $emu_pid 2>/dev/null" "${cleanup[@]}")
emu_tty=
for _ in $(seq 50); do
  emu_tty=$(head -n1 "$emu_dir/replies.log" 2>/dev/null || true)
  [ -n "$emu_tty" ] && break
  sleep 0.1
done
"$armctl" ports set COM0 "$emu_tty"
echo "COM0 is an emulated reader on $emu_tty (devices: $emu_dir/control)"

cd "$workspace"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found (DISPLAY is not set): starting the window on a virtual display (Xvfb)."
  xvfb-run -a "$build/src/app/armservice"
else
  "$build/src/app/armservice"
fi
