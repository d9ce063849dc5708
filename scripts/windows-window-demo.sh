#!/usr/bin/env bash
# The window tried by hand under Wine: the simulated demo radio (the Linux `tessarin sim`) on a
# pseudo-terminal mapped to COM5 of a fresh Wine prefix, the settings in that prefix's registry
# set to COM5 with echo (as `tessarin.exe settings` sets them), and tessarin-gui.exe started on
# this display with a kit whose plan programs the codeplug and patches it (no firmware: the boot
# ROM's bootstrap needs a break, which Wine does not carry over a pseudo-terminal). Press
# Program, answer its messages, close the window: the radio's memory is then compared with the
# same upgrade by the Linux tessarin.
# Usage: windows-window-demo.sh LINUX_BUILD WINDOWS_BUILD
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
LINUX_BUILD="$ROOT/${1:-build}"
WINDOWS_BUILD="$ROOT/${2:-build-windows}"
TESSARIN="$LINUX_BUILD/cli/tessarin"
TESSARIN_EXE="$WINDOWS_BUILD/cli/tessarin.exe"
WINDOW_EXE="$WINDOWS_BUILD/wingui/tessarin-gui.exe"
PROFILE="$ROOT/sim/profiles/demo.json"
for program in "$TESSARIN" "$TESSARIN_EXE" "$WINDOW_EXE"; do
  [ -x "$program" ] || { echo "Not built: $program (make build build-windows)" >&2; exit 2; }
done
[ -n "${DISPLAY:-}" ] || { echo "The window needs an X display: run this from a desktop session (DISPLAY is not set)." >&2; exit 2; }
# shellcheck source=wine-prefix.sh
. "$ROOT/scripts/wine-prefix.sh"
LINK="$WORK/radio"
# shellcheck source=sim-radio.sh
. "$ROOT/scripts/sim-radio.sh"
# shellcheck source=codeplug-kit.sh
. "$ROOT/scripts/codeplug-kit.sh"

echo "== The kit: the demo kit's codeplug and patches, without its firmware"
make_codeplug_kit "$WORK/kit"

echo "== The Linux tessarin upgrades one radio, for the comparison"
start_sim "$WORK/linux"
WINE_RUN_PIDS+=("$SIM_PID")
TESSARIN_SETTINGS="$WORK/linux-settings.ini" TESSARIN_STATE_DIR="$WORK/linux-state" \
  "$TESSARIN" program --kit "$WORK/kit" --device "$LINK" --echo on --yes >"$WORK/linux.out" 2>&1 ||
  { cat "$WORK/linux.out" >&2; echo "The Linux tessarin did not upgrade the radio." >&2; exit 1; }
stop_sim

echo "== The window: another radio on COM5; settings in the prefix's registry"
start_sim "$WORK/window"
WINE_RUN_PIDS+=("$SIM_PID")
wine_com_port 5 "$LINK"
unset TESSARIN_SETTINGS TESSARIN_STATE_DIR
"$WINE" "$TESSARIN_EXE" settings --port 5 --echo on | tr -d '\r'
echo
echo "Press Program in the window, answer its messages, then close it."
"$WINE" "$WINDOW_EXE" --kit "$(windows_path "$WORK/kit")" || true
stop_sim

echo
echo "== Proof"
codeplug_equal "$WORK/linux" "$WORK/window" ||
  { echo "(Was the upgrade run to its end in the window?)" >&2; exit 1; }
echo "The codeplug (but for the press's identity mark) and the flash after the window's upgrade under"
echo "Wine equal those after the Linux tessarin, byte for byte."
