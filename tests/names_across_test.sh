#!/bin/sh
# Non-ASCII names from Linux to Windows and back: the Linux hexloom-dump's
# dump makes the file under its own name with hexloom.exe under Wine, whose
# hexloom-dump.exe dumps it again in UTF-8 for the Linux hexloom; a dump of a
# name in the ANSI code page, as older Windows builds wrote, still makes it.
# Usage: names_across_test.sh LINUX_BUILD_DIR EMULATOR... WINDOWS_BUILD_DIR
set -u
# Wine turns Unix file names into Windows ones by the locale's character set.
export LC_ALL=C.UTF-8
linux=$1
shift
windows=$(eval "printf %s \"\${$#}\"")
runner=""
while [ $# -gt 1 ]; do
  runner="$runner '$1'"
  shift
done
dir=$(mktemp -d "${TMPDIR:-/tmp}/hexloom-names-XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
cd "$dir" && mkdir linux windows back || exit 1
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
win() { eval "$runner \"\$windows/\$1\"" '"$2"' 2>>../err; }

for name in été.bin 日本.bin 😀.bin; do
  printf 'bytes of %s\n' "$name" >"linux/$name"
  (cd linux && "$linux/hexloom-dump" "$name" >"../$name.dump") || fail "$name: Linux dump"
  (cd windows && win hexloom.exe "" <"../$name.dump" >/dev/null) || fail "$name: hexloom.exe"
  cmp -s "linux/$name" "windows/$name" || fail "$name: not made under its name on Windows"
  (cd windows && win hexloom-dump.exe "$name" >"../$name.win.dump") ||
    fail "$name: hexloom-dump.exe"
  head -n 1 "$name.win.dump" | grep -q "^Filename:$name" || fail "$name: dump name not UTF-8"
  (cd back && "$linux/hexloom" <"../$name.win.dump" >/dev/null) || fail "$name: Linux hexloom"
  cmp -s "linux/$name" "back/$name" || fail "$name: not made again on Linux"
done
# é in Windows-1252, the ANSI code page of Wine's default locale.
printf 'Filename:\351t\351-ansi.bin\r\nx\r\n\r\n41\r\n' >ansi.dump
(cd windows && win hexloom.exe "" <../ansi.dump >/dev/null) || fail "ANSI name: hexloom.exe"
[ "$(cat windows/été-ansi.bin 2>/dev/null)" = A ] || fail "ANSI name: not made as été-ansi.bin"
[ -s err ] && cat err
exit $failed
