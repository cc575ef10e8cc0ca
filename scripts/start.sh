#!/usr/bin/env bash
# Installs what is missing, builds, and starts the workstation.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
# Until the window exists, show what the editor would show for the bundled sample image.
exec "$build/src/cli/armctl" image info "$root/samples/mk513-hu333.bin"
