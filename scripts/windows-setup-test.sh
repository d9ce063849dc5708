#!/usr/bin/env bash
# Proves the Windows installer in a fresh Wine prefix. An earlier version (the same files and
# one more, made here) is installed silently (/S) and its tessarin.exe saves a setting beside a
# carry-over record; then the installer under test, silently too, replaces it: Program
# Files\Tessarin holds exactly the staged files (the earlier version's extra one is gone) with
# the uninstaller beside them, the Start menu has the shortcuts, Add/Remove Programs has the
# entry, and the installed tessarin.exe runs. The uninstaller registered as the quiet one then
# removes the program folder (with an error log left in its kit folder), the shortcuts and the entry,
# and leaves the technician's setting (HKCU\Software\Tessarin) and carry-over record
# (%LOCALAPPDATA%\Tessarin).
# Usage: windows-setup-test.sh SETUP_EXE STAGED_FOLDER VERSION
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
SETUP="$(realpath "$1")"
STAGED="$(realpath "$2")"
VERSION="$3"
# The installed programs keep their settings in the registry and records in %LOCALAPPDATA%.
unset TESSARIN_SETTINGS TESSARIN_STATE_DIR
# shellcheck source=wine-prefix.sh
. "$ROOT/scripts/wine-prefix.sh"

UNINSTALL_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tessarin'
SETTINGS_KEY='HKCU\Software\Tessarin\Communication'
INSTALL_DIR='C:\Program Files\Tessarin'
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
# check DESCRIPTION COMMAND...: one line for the check, counted when it fails.
check() { local what="$1"; shift; if "$@"; then pass "$what"; else fail "$what"; fi; }
quietly() { "$@" >/dev/null; }

# Runs a Windows program and waits until it and whatever it started have ended (the
# uninstaller runs on from a copy of itself in the temporary folder).
run_and_wait() {
  local status=0
  "$WINE" "$@" || status=$?
  "$WINESERVER" -w
  return $status
}
# reg_value KEY NAME: the value's data, or nothing (status 1) when it is not there.
reg_value() {
  "$WINE" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$2 *REG_[A-Z_]* *//p" | grep .
}
reg_key_absent() { ! "$WINE" reg query "$1" >/dev/null 2>&1; }
unix_path() { "$WINE" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
windows_env() { "$WINE" cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }

program_dir="$(unix_path "$INSTALL_DIR")"
menu_dir="$(unix_path "$(windows_env ProgramData)")/Microsoft/Windows/Start Menu/Programs/Tessarin"
record_dir="$(unix_path "$(windows_env LOCALAPPDATA)")/Tessarin/carryover"

check_installed() {
  check "the program folder holds exactly the packed files" \
    diff -r -x uninstall.exe "$STAGED" "$program_dir"
  check "the uninstaller is in the program folder" test -f "$program_dir/uninstall.exe"
  check "the Start menu has the window's shortcut" \
    grep -aq 'tessarin-gui\.exe' "$menu_dir/Tessarin.lnk"
  # A shortcut keeps its arguments in UTF-16.
  check "the window's shortcut opens the installed kit" \
    grep -qF -- "--kit \"$INSTALL_DIR\\kits\\demo\"" <(strings -el "$menu_dir/Tessarin.lnk")
  check "the Start menu has the uninstaller's shortcut" \
    grep -aq 'uninstall\.exe' "$menu_dir/Uninstall Tessarin.lnk"
  local name expected
  while IFS='=' read -r name expected; do
    check "Add/Remove Programs: $name is $expected" \
      test "$(reg_value "$UNINSTALL_KEY" "$name")" = "$expected"
  done <<EOT
DisplayName=Tessarin
DisplayVersion=$VERSION
Publisher=Tessarin
InstallLocation=$INSTALL_DIR
UninstallString="$INSTALL_DIR\\uninstall.exe"
QuietUninstallString="$INSTALL_DIR\\uninstall.exe" /S
EOT
}

echo "== An earlier version, installed silently"
mkdir -p "$WORK/earlier"
cp -r "$STAGED/." "$WORK/earlier/"
printf 'a file this version no longer has\r\n' >"$WORK/earlier/kits/demo/retired.txt"
"$ROOT/scripts/make-windows-setup.sh" "$WORK/earlier" 0.0.1 "$WORK/earlier-setup.exe"
check "the earlier setup /S ends with status 0" run_and_wait "$WORK/earlier-setup.exe" /S
check "the earlier version's files are installed" diff -r -x uninstall.exe "$WORK/earlier" "$program_dir"
check "the earlier tessarin.exe saves a setting" \
  quietly "$WINE" "$program_dir/tessarin.exe" settings --port 3 --echo off
check "the setting is in the registry" test "$(reg_value "$SETTINGS_KEY" "Port ID")" = 0x3
mkdir -p "$record_dir"
printf 'a carry-over record\r\n' >"$record_dir/record.bin"

echo "== This version, installed silently over it"
check "setup /S ends with status 0" run_and_wait "$SETUP" /S
check_installed
check "the installed tessarin.exe runs" \
  grep -q "^tessarin " <("$WINE" "$program_dir/tessarin.exe" --version | tr -d '\r')

# A press leaves its error log in the kit folder.
printf 'Start Logging\r\n' >"$program_dir/kits/demo/tsErrlog.txt"

echo "== Silent uninstall, as Add/Remove Programs runs it"
quiet="$(reg_value "$UNINSTALL_KEY" QuietUninstallString || true)"
uninstaller="$(sed -n 's/^"\(.*\)" \/S$/\1/p' <<<"$quiet")"
if [ -n "$uninstaller" ]; then
  check "the uninstaller ends with status 0" run_and_wait "$(unix_path "$uninstaller")" /S
else
  fail "no quiet uninstall command to run ($quiet)"
fi
check "the program folder is gone" test ! -e "$program_dir"
check "the Start-menu folder is gone" test ! -e "$menu_dir"
check "the Add/Remove Programs entry is gone" \
  reg_key_absent "$UNINSTALL_KEY"
check "the setting stays" test "$(reg_value "$SETTINGS_KEY" "Port ID")" = 0x3
check "the carry-over record stays" \
  test "$(cat "$record_dir/record.bin" 2>/dev/null)" = $'a carry-over record\r'

if [ "$failures" -gt 0 ]; then
  echo "The installer failed $failures check(s)." >&2
  exit 1
fi
echo "The installer passed every check."
