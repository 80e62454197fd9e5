#!/usr/bin/env bash
# The platform layer as another program uses it: installed from the build
# (the "layer" component: library, headers, CMake package) into a scratch
# prefix, examples/layer_demo configured and built against it with
# find_package, and run on a virtual display whose clipboard holds a text:
# the program must print that text and its child's output, and end once its
# frames are done. The Windows build's program runs under Wine.
#
#   check_layer_package.sh SOURCE_DIR BUILD_DIR native
#   check_layer_package.sh SOURCE_DIR BUILD_DIR windows TOOLCHAIN_FILE WINE_TEMPLATE
set -euo pipefail
source=$1 build=$2 mode=$3
scratch=$(mktemp -d /tmp/tarvish_layer_XXXXXX)
pids=()
session=""
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [ -n "$session" ] && bash "$source/cmake/wine_test_session.sh" stop "$session" >/dev/null 2>&1
    rm -rf "$scratch"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$scratch/prefix" --component layer >"$scratch/install.log"
configure=(-DCMAKE_PREFIX_PATH="$scratch/prefix" -DCMAKE_BUILD_TYPE=Release)
[ "$mode" = windows ] && configure+=(-DCMAKE_TOOLCHAIN_FILE="$4")
cmake -S "$source/examples/layer_demo" -B "$scratch/demo" "${configure[@]}" >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log"; exit 1; }
cmake --build "$scratch/demo" >"$scratch/build.log" 2>&1 || { cat "$scratch/build.log"; exit 1; }

text="layer demo clipboard $$"
if [ "$mode" = windows ]; then
    bash "$source/cmake/wine_test_session.sh" template "$5"
    session=$scratch/session
    bash "$source/cmake/wine_test_session.sh" start "$session" "$5"
    display=$(cat "$session/display")
    run=(bash "$source/cmake/wine_test_session.sh" run "$session" "$5" "$scratch/demo/layer_demo.exe" 30)
else
    Xvfb -displayfd 5 -screen 0 800x600x24 -nolisten tcp 5>"$scratch/display" >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 1 500); do [ -s "$scratch/display" ] && break; sleep 0.02; done
    display=:$(cat "$scratch/display")
    run=("$scratch/demo/layer_demo" 30)
fi
printf "%s" "$text" | DISPLAY=$display xclip -selection clipboard -i 2>/dev/null &
pids+=($!)
# xclip serves the selection once it has taken it.
for _ in $(seq 1 500); do
    [ "$(DISPLAY=$display xclip -selection clipboard -o 2>/dev/null)" = "$text" ] && break
    sleep 0.02
done

output=$(DISPLAY=$display timeout 120 "${run[@]}" 2>&1) || { echo "$output"; echo "FAIL: the program failed"; exit 1; }
echo "$output"
failures=0
grep -qF "clipboard: [$text]" <<<"$output" || { echo "FAIL: not the clipboard's text"; failures=1; }
grep -q "^child: hello from the child" <<<"$output" || { echo "FAIL: not the child's output"; failures=1; }
grep -q "^window closed" <<<"$output" || { echo "FAIL: the window's frames did not end"; failures=1; }
[ "$failures" -eq 0 ]
