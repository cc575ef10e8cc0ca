#!/usr/bin/env bash
# Installs the Debian packages the workstation builds, tests and runs with.
# Idempotent: does nothing when every package is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libgl-dev
  # Qt's own texts (standard buttons, file dialogs) in Russian: qtbase_ru.qm
  qt6-translations-l10n
  libsqlite3-dev sqlite3
  postgresql libpq-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libusb-1.0-0-dev
  mdbtools-dev mdbtools libglib2.0-dev
  xvfb xauth
  owserver ow-shell
  # the site card: a face with Cyrillic letters; its tests read it back with pdftotext and python3
  fonts-dejavu-core poppler-utils python3
  dpkg-dev file binutils librsvg2-bin
  lintian desktop-file-utils appstream mandoc
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
