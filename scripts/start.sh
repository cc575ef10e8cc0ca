#!/usr/bin/env bash
# Installs what is missing, builds, and starts the workstation on a demo workspace.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
workspace=${TKM_WORKSPACE:-$root/workspace}

# The demo workspace is made once; later starts keep what was changed in it. On the first
# start the window opens the emulated reader on COM0 and a simulated AT24C64 in the workspace.
if [ ! -e "$workspace/ZemkoARM.udl" ]; then
  echo "Creating the demo workspace in $workspace"
  "$build/src/cli/armctl" db init "$workspace" --demo
  "$build/src/cli/armctl" ports open COM0
  "$build/src/cli/armctl" ports set EEPROM "sim:$workspace/at24c64.bin"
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
trap 'kill "$emu_pid" 2>/dev/null || true' EXIT
emu_tty=
for _ in $(seq 50); do
  emu_tty=$(head -n1 "$emu_dir/replies.log" 2>/dev/null || true)
  [ -n "$emu_tty" ] && break
  sleep 0.1
done
"$build/src/cli/armctl" ports set COM0 "$emu_tty"
echo "COM0 is an emulated reader on $emu_tty (devices: $emu_dir/control)"

cd "$workspace"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found (DISPLAY is not set): starting the window on a virtual display (Xvfb)."
  xvfb-run -a "$build/src/app/armservice"
else
  "$build/src/app/armservice"
fi
