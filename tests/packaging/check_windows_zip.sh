#!/usr/bin/env bash
# The Windows zip as a player gets it: its program carries the icon, version
# information and manifest as resources, no debug information, and imports
# the five system DLLs and nothing else; the build's own program keeps its
# debug information; the README names every control and every rules key.
#
#   check_windows_zip.sh ZIP BUILD_PROGRAM RULES_FILE OBJDUMP
set -euo pipefail
zip=$1 build_program=$2 rules=$3 objdump=$4
scratch=$(mktemp -d /tmp/tarvish_zip_XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

(cd "$scratch" && cmake -E tar xf "$zip")
folder=$(find "$scratch" -mindepth 1 -maxdepth 1 -type d)
program=$folder/tarvish_solitaire.exe
[ -f "$program" ] || { echo "FAIL: no tarvish_solitaire.exe in $zip"; exit 1; }
headers=$("$objdump" -p "$program")
sections=$("$objdump" -h "$program")

dlls=$(grep 'DLL Name:' <<<"$headers" | awk '{print $3}' | LC_ALL=C sort | tr '\n' ' ')
[ "$dlls" = "GDI32.dll KERNEL32.dll SHELL32.dll USER32.dll msvcrt.dll " ] || fail "imports $dlls"

grep -q '\.debug' <<<"$sections" && fail "debug sections: $(grep -o '\.debug[a-z_]*' <<<"$sections" | tr '\n' ' ')"
"$objdump" -h "$build_program" | grep -q '\.debug_info' || fail "the build's own program has no debug information"

# The resource types at the top of the tree: icon images 3, icon group 14,
# version 16, manifest 24.
tree=$(sed -n '/The .rsrc Resource Directory section/,$p' <<<"$headers" || true)
types=$( (grep -E '^[0-9a-f]{3}   Entry: ID:' <<<"$tree" || true) | sed -E 's/.*ID: (0x[0-9a-f]+).*/\1/' | tr '\n' ' ')
[ "$types" = "0x000003 0x00000e 0x000010 0x000018 " ] || fail "resource types $types"
# The names under the icon images' type, up to the next type.
icons=$(sed -n '/^[0-9a-f]\{3\}   Entry: ID: 0x000003/,/^[0-9a-f]\{3\}   Entry: ID: 0x00000e/p' <<<"$tree" |
        grep -cE '^[0-9a-f]{3}     Entry: ID:' || true)
[ "$icons" -ge 8 ] || fail "$icons icon images, wanted the 8 sizes 16 to 256"

# The version information's strings (UTF-16) and the manifest's text.
wide=$(strings -n 3 -e l "$program" | tr '\n' '|')
grep -q 'ProductName|Tarvish Solitaire|' <<<"$wide" || fail "no product name"
grep -q 'ProductVersion|0.8|' <<<"$wide" || fail "no product version 0.8"
grep -q 'FileVersion|0.8|' <<<"$wide" || fail "no file version 0.8"
narrow=$(strings "$program")
grep -q 'Microsoft.Windows.Common-Controls' <<<"$narrow" || fail "the manifest names no common controls"
grep -q 'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"' <<<"$narrow" || fail "the manifest names no Windows 10"
grep -q 'requestedExecutionLevel level="asInvoker"' <<<"$narrow" || fail "the manifest asks for no execution level"
grep -qiE '<dpiAware|<dpiAwareness' <<<"$narrow" && fail "the manifest sets DPI awareness, which the program does itself"

readme=$folder/README.txt
if [ -f "$readme" ]; then
    grep -q $'\r$' "$readme" || fail "README.txt has no Windows line ends"
    # Every key of the shipped rules file, those commented out included.
    for key in $(grep -oE '^#?[a-z_]+ [0-9]+$' "$rules" | tr -d '#' | awk '{print $1}'); do
        grep -q "^$key " "$readme" || fail "README.txt does not name the rules key $key"
    done
    for control in 'Left mouse button' '^R ' 'Ctrl+Z' 'Ctrl+Y' '^F5 ' '^F1 ' '^Tab ' 'Closing the window'; do
        grep -q "$control" "$readme" || fail "README.txt does not name the control $control"
    done
else
    fail "no README.txt"
fi

size=$(stat -c %s "$program")
echo "the zip's program: $size bytes, imports $dlls"
echo "resource types $types, $icons icon images"
[ "$failures" -eq 0 ]
