# Sourced by the Windows demo scripts: make_codeplug_kit OUT packs into OUT the demo kit's
# codeplug and patches without its firmware (the boot ROM's bootstrap needs a break, which Wine
# does not carry over a pseudo-terminal). ROOT, TESSARIN (the Linux program) and WORK are the
# caller's.
make_codeplug_kit() {
  mkdir -p "$WORK/kit-src"
  cp "$ROOT"/kits/demo/* "$WORK/kit-src/"
  # The demo radio's row of the radio matching block as the kit's row for other versions: no
  # flash rate question, no firmware, the codeplug programmed, the patches applied.
  sed -i 's/^R01\.00,01,01,03,01,01,01,00,01\r$/R01.00,00,00,03,01,00,00,00,01\r/' "$WORK/kit-src/patcher.txt"
  grep -q $'^R01\\.00,00,00,03,01,00,00,00,01\r$' "$WORK/kit-src/patcher.txt" ||
    { echo "The demo kit's radio matching row is not the one this script knows." >&2; exit 1; }
  "$TESSARIN" kit pack "$WORK/kit-src" "$1" >/dev/null
}

# A path of this machine as Windows programs under Wine name it (drive Z: is the root).
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# codeplug_equal LINUX_DUMP OTHER_DUMP: whether the radio memories in the two folders are the
# same but for byte 0x3FF0 of the codeplug: every press writes its own identity mark (a number
# from the clock) there. Says where they differ.
codeplug_equal() {
  local differing
  differing=$(cmp -l "$1/codeplug.bin" "$2/codeplug.bin" | awk '$1 != 16369' | wc -l || true)
  if [ "$differing" -ne 0 ]; then
    echo "The radio's codeplug differs from the Linux upgrade's in $differing bytes:" >&2
    cmp -l "$1/codeplug.bin" "$2/codeplug.bin" | head >&2
    return 1
  fi
  cmp "$1/flash.bin" "$2/flash.bin" || { echo "The radio's flash differs from the Linux upgrade's." >&2; return 1; }
}
