#!/usr/bin/env bash
# The Debian package as an engineer's machine gets it: cpack builds it from the build tree,
# lintian, desktop-file-validate, appstreamcli and mandoc judge it, and the programs unpacked
# into a scratch root run from there.
set -euo pipefail
build=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8 HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"
started=$SECONDS
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
step() { echo "[$((SECONDS - started)) s] $*"; }

for tool in cpack dpkg-deb dpkg-shlibdeps file lintian desktop-file-validate appstreamcli mandoc; do
    command -v "$tool" >/dev/null || fail "$tool is missing; scripts/install-deps.sh installs it"
done

step "cpack -G DEB"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package, got: ${debs[*]}"
deb=${debs[0]}
version=$(dpkg-deb --field "$deb" Version)
depends=$(dpkg-deb --field "$deb" Depends)
echo "$(basename "$deb"): Depends: $depends"

# Library dependencies come from dpkg-shlibdeps, with the versions it derives; the Qt SQLite
# driver is a plugin no linker sees and is named by hand.
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6sql6 libusb-1.0-0 \
    libmdb3; do
    [[ ", $depends" == *", $package (>= "* ]] || fail "Depends lacks $package (>= ...)"
done
[[ "$depends," == *"libqt6sql6-sqlite,"* ]] || fail "Depends lacks libqt6sql6-sqlite"

dpkg-deb --control "$deb" "$work/control"
for script in postinst postrm; do
    [ -x "$work/control/$script" ] || fail "$script missing or not executable"
    sh -n "$work/control/$script" || fail "$script is no valid shell script"
    grep -q "udevadm control --reload-rules" "$work/control/$script" ||
        fail "$script does not reload the udev rules"
done

step "lintian"
lintian --fail-on error,warning --display-info "$deb" | tee "$work/lintian.log" ||
    fail "lintian reports errors or warnings"

step "unpacking into a scratch root"
root=$work/root
dpkg-deb --extract "$deb" "$root"
app=ru.zemko.armservice
for file in usr/bin/armservice usr/bin/armctl usr/bin/onewire-emu \
    usr/lib/udev/rules.d/60-tkm-onewire-usb.rules usr/share/applications/$app.desktop \
    usr/share/metainfo/$app.metainfo.xml usr/share/icons/hicolor/scalable/apps/$app.svg \
    usr/share/bash-completion/completions/armctl usr/share/doc/armservice/copyright \
    usr/share/doc/armservice/changelog.gz; do
    [ -f "$root/$file" ] || fail "the package lacks /$file"
done
cmp -s "$source/packaging/udev/60-tkm-onewire-usb.rules" \
    "$root/usr/lib/udev/rules.d/60-tkm-onewire-usb.rules" || fail "the udev rule differs"
for size in 16 22 24 32 48 64 128 256; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$app.png
    [[ $(file -b "$png") == "PNG image data, $size x $size,"* ]] || fail "$png: $(file -b "$png")"
done

step "desktop-file-validate, appstreamcli validate, mandoc -T lint"
desktop-file-validate "$root/usr/share/applications/$app.desktop" ||
    fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app.metainfo.xml" ||
    fail "appstreamcli validate"
for page in armservice armctl onewire-emu; do
    manual=$root/usr/share/man/man1/$page.1.gz
    [ -f "$manual" ] || fail "the package lacks the manual page $page(1)"
    mandoc -T lint -W warning "$manual" || fail "mandoc finds faults in $page(1)"
done

step "the installed programs"
bin=$root/usr/bin
for program in armservice armctl onewire-emu; do
    printed=$("$bin/$program" --version) || fail "$program --version failed"
    [ "$printed" = "$program $version" ] ||
        fail "$program --version printed '$printed', the package is $version"
done
"$bin/armctl" image info "$source/samples/mk513-hu333.bin" >"$work/info.json" ||
    fail "the installed armctl image info failed"
grep -q '"ProgramCode": "HU333"' "$work/info.json" ||
    fail "the installed armctl image info printed: $(head -c 400 "$work/info.json")"

# The installed armctl finds the installed Jet reader, which no build folder is beside.
sample=$source/../shared/testdata/jet/nwind.mdb
if [ -f "$sample" ]; then
    [ -x "$root/usr/libexec/armservice/armjet" ] || fail "the package lacks the Jet reader"
    env -u TKM_JET_READER "$bin/armctl" db convert "$sample" "$work/converted" >"$work/convert.log" 2>&1 ||
        fail "the installed armctl db convert failed: $(tail -n 3 "$work/convert.log")"
elif [ "${TKM_REQUIRE_SAMPLES:-0}" = 1 ]; then
    fail "sample Jet file $sample not found, and TKM_REQUIRE_SAMPLES is set"
fi

step "done"
