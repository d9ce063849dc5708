#!/usr/bin/env bash
# A whole upgrade by the Windows tessarin.exe under Wine, proved against the Linux tessarin:
# the simulated demo radio (the Linux `tessarin sim`) on a pseudo-terminal mapped to COM5 of a
# fresh Wine prefix, upgraded by `tessarin.exe program --port 5` with a kit whose plan
# programs the codeplug and patches it (no firmware: the boot ROM's bootstrap needs a break,
# which Wine does not carry over a pseudo-terminal). The same upgrade by the Linux tessarin on
# a second radio as it comes in must leave the same memory, byte for byte.
# Usage: windows-demo.sh LINUX_BUILD WINDOWS_BUILD
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
LINUX_BUILD="$ROOT/${1:-build}"
WINDOWS_BUILD="$ROOT/${2:-build-windows}"
TESSARIN="$LINUX_BUILD/cli/tessarin"
TESSARIN_EXE="$WINDOWS_BUILD/cli/tessarin.exe"
PROFILE="$ROOT/sim/profiles/demo.json"
# shellcheck source=wine-prefix.sh
. "$ROOT/scripts/wine-prefix.sh"
# Both programs keep their settings, records and journal to this run.
export TESSARIN_SETTINGS="$WORK/settings.ini" TESSARIN_STATE_DIR="$WORK/state"
LINK="$WORK/radio"
# shellcheck source=sim-radio.sh
. "$ROOT/scripts/sim-radio.sh"

# shellcheck source=codeplug-kit.sh
. "$ROOT/scripts/codeplug-kit.sh"

echo "== The kit: the demo kit's codeplug and patches, without its firmware"
make_codeplug_kit "$WORK/kit"

echo
echo "== The Linux tessarin upgrades one radio"
start_sim "$WORK/linux"
WINE_RUN_PIDS+=("$SIM_PID")
"$TESSARIN" program --kit "$WORK/kit" --device "$LINK" --echo on --yes
stop_sim

echo
echo "== tessarin.exe under Wine upgrades another through COM5"
start_sim "$WORK/windows"
WINE_RUN_PIDS+=("$SIM_PID")
wine_com_port 5 "$LINK"
set +e
"$WINE" "$TESSARIN_EXE" program --kit "$(windows_path "$WORK/kit")" --port 5 --echo on --yes | tr -d '\r'
status=${PIPESTATUS[0]}
set -e
stop_sim
echo "(exit status $status)"
[ "$status" -eq 0 ] || { echo "tessarin.exe did not upgrade the radio." >&2; exit 1; }

echo
echo "== Proof"
codeplug_equal "$WORK/linux" "$WORK/windows" || exit 1
echo "The codeplug (but for the press's identity mark) and the flash after tessarin.exe under Wine equal"
echo "those after the Linux tessarin, byte for byte."
