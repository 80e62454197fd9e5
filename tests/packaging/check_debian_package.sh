#!/usr/bin/env bash
# The Debian package on a clean install: scripts/package makes it from the
# build; its menu entry and metainfo pass their validators, its icons and man
# page are there; it is installed on this machine, the game is started from
# the launcher on the PATH as an unprivileged user on a virtual display and a move
# is played (GameInstalled of the end-to-end tests); then the package is
# purged and nothing of it may be left. Needs root. One run at a time on the
# machine, whichever build folder runs it; a package of that name installed
# before is left alone (the test is skipped).
#
#   check_debian_package.sh SOURCE_DIR BUILD_DIR E2E_TESTS
set -euo pipefail
source=$1 build=$2 e2e=$3
package=tarvish-solitaire
# The system's unprivileged account plays: making an account of our own would
# change /etc for good.
player=nobody
skip() { echo "SKIPPED: $*"; exit 77; }
installed() { dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; }

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
# Every checkout's copy of this test takes the same lock (an empty file that stays).
exec 9>/tmp/tarvish-debian-package.lock
flock 9
installed && skip "$package is installed on this machine already"

scratch=$(mktemp -d /tmp/tarvish_package_XXXXXX)
chmod 755 "$scratch" # the player's home lies inside
cleanup() {
    if installed; then dpkg -P "$package" >/dev/null 2>&1; fi
    rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$source/scripts/package" "$build" "$scratch/packages"
deb=$(ls "$scratch"/packages/${package}_*.deb)
echo "package: $deb ($(stat -c %s "$deb") bytes)"

# --- what it holds ---------------------------------------------------------------
dpkg-deb -x "$deb" "$scratch/root"
root=$scratch/root
echo "+ desktop-file-validate"
desktop-file-validate "$root/usr/share/applications/org.tarvish.Solitaire.desktop" || fail "the menu entry"
echo "+ appstreamcli validate --no-net"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.tarvish.Solitaire.metainfo.xml" || fail "the metainfo"
for size in 16 24 32 48 64 128 256; do
    icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/tarvish-solitaire.png
    # A PNG's width and height are the big-endian words at bytes 16 and 20.
    dimensions=$(od -An -tu1 -j16 -N8 "$icon" 2>/dev/null | awk '{print $3 * 256 + $4 "x" $7 * 256 + $8}')
    [ "$dimensions" = "${size}x${size}" ] || fail "icon $icon is '$dimensions'"
done
manual=$root/usr/share/man/man6/tarvish-solitaire.6.gz
warnings=$(MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null || true)
[ -z "$warnings" ] || fail "man page warnings: $warnings"
zcat "$manual" | grep -q '^\.SH CONTROLS' || fail "the man page names no controls"
[ "$(readlink "$root/usr/bin/tarvish-solitaire")" = ../lib/tarvish-solitaire/tarvish_solitaire ] || fail "the launcher"
for file in tarvish_solitaire cards/magic_pre2.png background/tile.png slot/magic.png win/darkness.png \
            icon/tarvish.ico configs/tarvish_spider.txt; do
    [ -f "$root/usr/lib/tarvish-solitaire/$file" ] || fail "no $file in the program folder"
done

# --- installed, played, removed ------------------------------------------------------
# The machine's files by name; the caches that the package's triggers refresh
# (icons, menu entries) are the system's own.
snapshot() { find /usr /etc /var/lib/dpkg/info -xdev ! -name '*.cache' 2>/dev/null | LC_ALL=C sort; }
snapshot >"$scratch/before"
dpkg -i "$deb" >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log"; fail "dpkg -i"; exit 1; }
[ "$(command -v tarvish-solitaire)" = /usr/bin/tarvish-solitaire ] || fail "no tarvish-solitaire on the PATH"
snapshot >"$scratch/installed"

id "$player" >/dev/null 2>&1 || fail "no account $player"
mkdir -p "$scratch/home"
chown "$player:" "$scratch/home"
played=$(TARVISH_E2E_INSTALLED_USER=$player TARVISH_E2E_INSTALLED_HOME=$scratch/home \
         "$e2e" --gtest_filter='GameInstalled.*' 2>&1) || fail "the installed game"
echo "$played" | grep -E '^\[ +(OK|FAILED|SKIPPED) +\]|Failure|wanted|got' || true
grep -q '^\[       OK \] GameInstalled' <<<"$played" || { echo "$played"; fail "the installed game was not played"; }

changed=$(dpkg -V "$package" 2>&1 || true)
[ -z "$changed" ] || fail "the game changed its installed files: $changed"
new=$(snapshot | diff "$scratch/installed" - || true)
[ -z "$new" ] || fail "the game made files beside itself or elsewhere in the system: $new"

dpkg -P "$package" >>"$scratch/dpkg.log" 2>&1 || fail "dpkg -P"
snapshot >"$scratch/after"
left=$(diff "$scratch/before" "$scratch/after" || true)
[ -z "$left" ] || fail "the machine differs after the purge: $left"
[ "$failures" -eq 0 ] && echo "installed, played as $player, purged: nothing left"
[ "$failures" -eq 0 ]
