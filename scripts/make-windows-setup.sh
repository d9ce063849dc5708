#!/usr/bin/env bash
# Makes the Windows installer of the files under FOLDER (as the zip holds them) with makensis
# from packaging/windows/tessarin.nsi. The installer's list of files (install-files.nsh: each
# folder, then its files) and the uninstaller's (uninstall-files.nsh: the same files, one in
# use removed at the next restart, then each folder, deepest first, if it is empty) are both
# written from FOLDER, so the uninstaller removes exactly what the installer put in $INSTDIR.
# Usage: make-windows-setup.sh FOLDER VERSION SETUP_EXE
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
FOLDER="$(realpath "$1")"
VERSION="$2"
SETUP="$(realpath -m "$3")"
command -v makensis >/dev/null ||
  { echo "makensis is missing: install Debian's nsis (scripts/install-deps.sh does)." >&2; exit 1; }
LISTS="$(mktemp -d)"
trap 'rm -rf "$LISTS"' EXIT
# A relative path as NSIS writes it under $INSTDIR ('$' is doubled so that it stays a '$').
# shellcheck disable=SC2016  # $INSTDIR is NSIS's, written as it stands
nsis_path() { local p="${1//\$/\$\$}"; printf '$INSTDIR%s' "${p//\//\\}"; }

cd "$FOLDER"
if find . \( -name '*"*' -o -name '*\\*' \) | grep -q .; then
  echo "make-windows-setup: a file name in $FOLDER has a quote or a backslash." >&2
  exit 1
fi
mapfile -t folders < <(find . -type d | sed 's|^\.||' | sort)
{
  for folder in "${folders[@]}"; do
    echo "SetOutPath \"$(nsis_path "$folder")\""
    find ".$folder" -maxdepth 1 -type f | sort | while IFS= read -r file; do
      echo "File \"${FOLDER//\$/\$\$}/${file#./}\""
    done
  done
} >"$LISTS/install-files.nsh"
{
  find . -type f | sed 's|^\.||' | sort | while IFS= read -r file; do
    echo "Delete /REBOOTOK \"$(nsis_path "$file")\""
  done
  # Deepest first; $INSTDIR itself is the .nsi's to remove, after the uninstaller.
  find . -mindepth 1 -type d | sed 's|^\.||' | sort -r | while IFS= read -r folder; do
    echo "RMDir \"$(nsis_path "$folder")\""
  done
} >"$LISTS/uninstall-files.nsh"

rm -f "$SETUP"
makensis -V2 -DVERSION="$VERSION" -DFILES="$LISTS" -DOUTFILE="$SETUP" \
         "$ROOT/packaging/windows/tessarin.nsi"
