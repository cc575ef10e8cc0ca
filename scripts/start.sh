#!/usr/bin/env bash
# Installs what is missing, builds, and starts the workstation on a demo workspace.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
workspace=${TKM_WORKSPACE:-$root/workspace}

# The demo workspace is made once; later starts keep what was changed in it.
if [ ! -e "$workspace/ZemkoARM.udl" ]; then
  echo "Creating the demo workspace in $workspace"
  "$build/src/cli/armctl" db init "$workspace" --demo
fi

cd "$workspace"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found (DISPLAY is not set): starting the window on a virtual display (Xvfb)."
  exec xvfb-run -a "$build/src/app/armservice"
fi
exec "$build/src/app/armservice"
