#!/usr/bin/env bash
# Pictures of the native Windows window: runs tessarin-gui-tour.exe under Wine on Xvfb, inside
# Wine's own desktop window (so the windows have title bars and frames), with the Linux build's
# demo kit and the simulated demo radio in the tour's own process; the tour saves each state as
# a BMP, converted here to PNG in OUT_DIR. Settings and records stay in this run's scratch folder.
# Usage: screenshots-windows.sh LINUX_BUILD WINDOWS_BUILD [OUT_DIR]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
LINUX_BUILD="$ROOT/${1:-build}"
WINDOWS_BUILD="$ROOT/${2:-build-windows}"
OUT="${3:-docs/screenshots/windows}"
TOUR="$WINDOWS_BUILD/wingui/tour/tessarin-gui-tour.exe"
KIT="$LINUX_BUILD/kits/demo"
PROFILE="$ROOT/sim/profiles/demo.json"
PICTURES=(start-view upgrade-form comm-settings orx-setting about flash-rate bootstrap-prompt progress success)

[ -f "$TOUR" ] || { echo "Not built: $TOUR (make build-windows)" >&2; exit 1; }
[ -f "$KIT/patcher.dat" ] || { echo "Not built: the demo kit in $KIT (make build)" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing: run scripts/install-deps.sh" >&2; exit 1; }
mkdir -p "$OUT"
OUT="$(cd "$OUT" && pwd)"

# shellcheck source=wine-prefix.sh
. "$ROOT/scripts/wine-prefix.sh"
# Wine's own fonts (Debian's fonts-wine: the title bar buttons' glyphs, the dialogs' Tahoma) are
# not found from the prefix by this Wine: the prefix's font folder gets them.
cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null ||
  echo "screenshots-windows: fonts-wine is missing (scripts/install-deps.sh): the title bars lack their buttons" >&2
export TESSARIN_SETTINGS="$WORK/settings.ini" TESSARIN_STATE_DIR="$WORK/state"
# A port for the communication settings to list (the tour's radio is in its own process).
ln -s /dev/null "$WORK/line"
wine_com_port 1 "$WORK/line"

# A path of this machine as Windows programs under Wine name it (drive Z: is the root).
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

echo "== Taking the pictures (a whole upgrade of the simulated radio)"
mkdir -p "$WORK/pictures"
cd "$WORK"
set +e
timeout 900 xvfb-run -a -s "-screen 0 1024x768x24" \
  "$WINE" explorer /desktop=Tessarin,760x600 "$TOUR" \
  "$(windows_path "$KIT")" "$(windows_path "$WORK/pictures")" "$(windows_path "$PROFILE")" 2>&1 |
  tr -d '\r' | grep '^tour:'
set -e
missing=()
for name in "${PICTURES[@]}"; do
  [ -f "$WORK/pictures/$name.bmp" ] || missing+=("$name")
done
python3 "$ROOT/scripts/bmp-to-png.py" "$OUT" "$WORK"/pictures/*.bmp
if [ ${#missing[@]} -gt 0 ]; then
  echo "screenshots-windows: no picture of: ${missing[*]}" >&2
  exit 1
fi
echo "== Saved in $OUT"
