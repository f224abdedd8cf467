#!/bin/sh
# Runs hexloom.exe under Wine from a Unix shell, as a user of Wine does:
# standard input redirected by the shell has no identity that Windows calls
# can see, and links are Unix symlinks that the shell can swap at any time.
# Usage: wine_from_unix_test.sh EMULATOR... HEXLOOM_EXE
set -u
exe=$(eval "printf %s \"\${$#}\"")
runner=""
while [ $# -gt 1 ]; do
  runner="$runner '$1'"
  shift
done
if ! command -v perl >/dev/null; then
  echo "skipped: the race needs perl, which this machine lacks"
  exit 77
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/hexloom-wine-XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
cd "$dir" && mkdir work outside && cd work || exit 1
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
run() { eval "$runner \"\$exe\" \"\$@\"" >../out 2>../err; }

# The dump is never its own output, though its identity cannot be had: an
# existing output is then left alone.
printf 'Filename:self.dump\r\nx\r\ny\r\n41 42\r\n' >self.dump
cp self.dump ../self.orig
for arg in "" self.dump; do
  run $arg <self.dump
  [ $? = 1 ] || fail "dump named ${arg:-by its header}: status not 1"
  cmp -s self.dump ../self.orig || fail "dump named ${arg:-by its header}: the dump changed"
  grep -q "file open error" ../err || fail "dump named ${arg:-by its header}: no message"
done
# Standard output that is the dump, appended to or written over: no console
# text goes into it, so the dump stays as it was and gives its bytes.
printf 'Filename:out.bin\r\nx\r\ny\r\n41 42 43\r\n' >../console.orig
for how in append over; do
  for arg in "" arg.bin; do
    cp ../console.orig console.dump
    rm -f out.bin arg.bin
    case $how in
      append) eval "$runner \"\$exe\" $arg" <console.dump >>console.dump 2>../err ;;
      over) eval "$runner \"\$exe\" $arg" <console.dump 1<>console.dump 2>../err ;;
    esac
    status=$?
    what="console into the dump ($how, ${arg:-header name})"
    [ $status = 0 ] || fail "$what: status $status"
    cmp -s console.dump ../console.orig || fail "$what: the dump changed"
    [ "$(cat "${arg:-out.bin}" 2>/dev/null)" = ABC ] || fail "$what: not the dump's bytes"
  done
done
rm -f console.dump out.bin arg.bin
printf 'Filename:new.bin\nx\ny\n41\n' >new.dump
run <new.dump
[ $? = 0 ] && [ "$(cat new.bin)" = A ] || fail "a new output from a redirected dump"
printf old >new.bin
cat new.dump | run
[ $? = 0 ] && [ "$(cat new.bin)" = A ] || fail "an existing output from a piped dump"

# hexloom-dump's output is never its input, though neither has an identity
# here: an output of the input's size is refused, before anything is
# written; an empty one, or one of another size, is written.
dump_exe="$(dirname "$exe")/hexloom-dump.exe"
# Should a run go on regardless, it stops at 10 MB, not at a full disk.
ulimit -f 20000
dump() { eval "$runner \"\$dump_exe\" \"\$@\""; }
head -c 300000 /dev/zero | tr '\0' x >g.bin
cp g.bin ../g.orig
dump g.bin >g.dump || fail "hexloom-dump of g.bin"
cp g.dump ../g.dump.orig
# The check's report, too, never goes into the dump it checks.
for how in append over stdin check check-stdin; do
  case $how in
    append) dump g.bin >>g.bin 2>../err ;;
    over) dump g.bin 1<>g.bin 2>../err ;;
    stdin) dump - g.bin <g.bin >>g.bin 2>../err ;;
    check) dump --check g.dump >>g.dump 2>../err ;;
    check-stdin) dump --check <g.dump >>g.dump 2>../err ;;
  esac
  [ $? = 1 ] || fail "hexloom-dump into its input ($how): status not 1"
  cmp -s g.bin ../g.orig && cmp -s g.dump ../g.dump.orig ||
    fail "hexloom-dump into its input ($how): the input changed"
  grep -q "input file is output file" ../err || fail "hexloom-dump into its input ($how): no message"
done
rm -f g.dump
printf 'other\n' >other.dump
dump g.bin >>other.dump || fail "hexloom-dump appended to another file"
dump g.bin >new.dump || fail "hexloom-dump to a new file"
[ "$(head -n 1 other.dump)" = other ] &&
  [ "$(sed -n 2p other.dump | tr -d '\r')" = Filename:g.bin ] &&
  [ "$(head -n 1 new.dump | tr -d '\r')" = Filename:g.bin ] ||
  fail "hexloom-dump's dumps to other files"
rm -f g.bin other.dump new.dump

# A directory link in a name from the dump is refused.
ln -s ../outside link
printf 'Filename:link/x\nx\ny\n41\n' | run
[ $? = 1 ] || fail "directory link: status not 1"

# A directory swapped for a link while runs go on: each run writes into the
# directory or refuses, and never writes through the link.
mkdir real
ln -s ../outside fake
printf 'Filename:real/x0\nx\ny\n41\n' | run
[ $? = 0 ] && [ "$(cat real/x0)" = A ] || fail "a real directory before the race"
perl -e 'while (1) { rename "real", "saved"; rename "fake", "real";
                     rename "real", "fake"; rename "saved", "real" }' &
swapper=$!
made=0
refused=0
i=0
while [ $i -lt "${HEXLOOM_RACE_RUNS:-40}" ]; do
  i=$((i + 1))
  printf 'Filename:real/x%s\nx\ny\n41\n' $i | run
  case $? in
    0) made=$((made + 1)) ;;
    1) refused=$((refused + 1)) ;;
    *) fail "race run $i: status neither 0 nor 1" ;;
  esac
done
kill $swapper
wait $swapper 2>/dev/null
echo "race: $made runs wrote into the directory, $refused refused"
[ -z "$(ls -A ../outside)" ] || fail "a run wrote through the link: $(ls -A ../outside)"
exit $failed
