#!/usr/bin/env bash
# Rebuilds the bundled sample images with armctl: a fresh image of the layout, then edits
# stored by the editor's rules. Needs python3 to write the edits.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
armctl=${ARMCTL:-$here/../build/src/cli/armctl}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# MK513 running HU333: 300 flats whose call codes are their PF010, a few keys and flags.
"$armctl" image new MK513 HU333 -o "$work/fresh.bin"
"$armctl" image info "$work/fresh.bin" > "$work/fresh.json"
python3 - "$work/fresh.json" > "$work/edits.json" <<'PY'
import json, sys
image = json.load(open(sys.argv[1]))
flats = [{"PF010": "%04d" % (100 + n), "PF020": n % 10 == 0,
          "Индивидуальный код открывания": "%04d" % ((n * 37) % 10000)}
         for n in range(1, 301)]
keys = [{} for _ in image["keys"]]
for i, flat in enumerate([1, 1, 2, 5, 17, 42, 42, 42, 100, 150, 299, 300]):
    row = (flat - 1) * 7 + [1, 1, 2, 5, 17, 42, 42, 42, 100, 150, 299, 300][:i].count(flat)
    keys[row] = {"Ключ": "%06X" % (0x1A2B00 + 3 * i)}
print(json.dumps({"LockTime": 5, "CommonOpenCode": "1234", "IndividualCodeEnabled": True,
                  "ConciergeNumber": 1, "Loudness": 20, "flats": flats, "keys": keys},
                 ensure_ascii=False))
PY
"$armctl" image store "$work/fresh.bin" "$work/edits.json" -o "$here/mk513-hu333.bin"
