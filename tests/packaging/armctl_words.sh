#!/usr/bin/env bash
# armctl's bash completion and manual page against the commands armctl itself lists: every
# command, subcommand and option of "armctl --help" is completed and documented, and the
# completion offers the right words at the places that matter.
set -euo pipefail
export LC_ALL=C
armctl=$1 completion=$2 manual=$3
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The completion's answer for a command line; the cursor is at its end.
complete_line() {
    local line=$1
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _armctl
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}
# shellcheck source=/dev/null
source "$completion"

manual_text=$(mandoc -T utf8 "$manual" | sed 's/.\x08//g')
help=$("$armctl" --help)

# Commands and subcommands as "armctl --help" lists them: "  group sub|sub ...".
while read -r group sub; do
    [[ $(complete_line "armctl ${group:0:2}") == *"$group"* ]] || fail "completion lacks $group"
    grep -q -- "$group" <<<"$manual_text" || fail "manual lacks $group"
    [[ $sub =~ ^[a-z]+(\|[a-z]+)*$ ]] || continue
    for word in ${sub//|/ }; do
        [[ " $(complete_line "armctl $group ") " == *" $word "* ]] ||
            fail "completion of '$group' lacks $word"
        grep -q -- "$group $word\|$group ${sub%%|*}" <<<"$manual_text" ||
            fail "manual lacks $group $word"
    done
done < <(grep -E '^  [a-z][a-z0-9]* ' <<<"$help" | awk '{print $1, $2}' | sort -u)

for option in $(grep -oE -- '(^|[ [])--?[a-z][a-z-]*' <<<"$help" | tr -d ' [' | sort -u); do
    grep -qw -- "$option" "$completion" || fail "completion lacks $option"
    grep -q -- "$option" <<<"$manual_text" || fail "manual lacks $option"
done
for option in --help --version; do
    grep -q -- "$option" <<<"$manual_text" || fail "manual lacks $option"
done

# The completion at the places where it chooses: line | expected words (sorted).
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mkdir "$folder/site"
touch "$folder/site/mk513.bin"
ports() { for n in $(seq 0 15); do printf '%s%s\n' "$1" "$n"; done; }
com=$(ports COM | sort | tr '\n' ' ' | sed 's/ $//')
usb_com=$(
    echo off
    ports USB
    ports COM
)
usb_com=$(sort <<<"$usb_com" | tr '\n' ' ' | sed 's/ $//')
while IFS='|' read -r line expected; do
    line=${line//@/$folder}
    expected=${expected//@/$folder}
    got=$(complete_line "$line")
    [ "$got" = "$expected" ] || fail "'$line' completed to '$got', expected '$expected'"
done <<EOF
armctl i|image import
armctl --v|--version
armctl image |diff info new store
armctl image new |MK510 MK513 MK610 MK620 kbx ks700
armctl image info @/site/|@/site/mk513.bin
armctl image store @/site/mk513.bin -|-o
armctl image diff @/site/m|@/site/mk513.bin
armctl image diff @/site/mk513.bin @/site/mk513.bin -|--json
armctl db |convert copy init
armctl db copy a.udl b.udl -|--replace
armctl db init @/s|@/site
armctl db init @/site -|--demo
armctl ds1996 |read write
armctl ds1996 read --port |$(printf '%s ' $com $(ports USB | sort)  | sed 's/ $//')
armctl ds1977 --port COM1 --password 0011 |read write
armctl ds1977 write --port COM1 -|--device --password --port --speed
armctl ds1996 read --speed |auto standard
armctl ds1977 write --port COM1 @/site/m|@/site/mk513.bin
armctl ds1996 write --port COM1 @/site/mk513.bin |
armctl eeprom read --adapter s|sim:
armctl keys --port USB0 |--device --once --port
armctl ports |open set unset
armctl ports set |$com EEPROM SPEED
armctl ports set SPEED |auto standard
armctl keys |find
armctl keys find 0A1B2C -|--json --udl
armctl site |get history list put report restore
armctl site report 3 -|--csv --udl -o
armctl site list -|--json --udl
armctl site history 3 -|--json --udl
armctl site restore 3 -|--udl
armctl site put 3 @/site/m|@/site/mk513.bin
armctl site get 3 @/site/m|@/site/mk513.bin
armctl site restore 3 |
armctl ports open |$usb_com
armctl firmware image fw.bin -|--force --no-config-change --site --site-out -o
EOF

if ((failures)); then
    echo "$failures failures" >&2
    exit 1
fi
echo ok
