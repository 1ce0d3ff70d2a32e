#!/bin/sh
# make check and make test: CTest in a build directory, then why each test it skipped was
# skipped, which CTest keeps in its log but does not show.
#   run-tests.sh BUILD [CTEST_ARGUMENT...]
set -u
build=$1
shift
status=0
ctest --test-dir "$build" --output-on-failure "$@" || status=$?
log=$build/Testing/Temporary/LastTest.log
# A GoogleTest skip writes "FILE:LINE: Skipped", then the message given to GTEST_SKIP, up to
# its "[  SKIPPED ]" line.
[ ! -f "$log" ] || awk '
  /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name) }
  /^[^ ]+:[0-9]+: Skipped$/ { reading = 1; reason = ""; next }
  reading && /^\[  SKIPPED \]/ {
    reading = 0
    if (!shown++) print "Why tests were skipped:"
    print "  " name ": " (reason == "" ? "no reason given" : reason)
    next
  }
  reading { reason = reason == "" ? $0 : reason " " $0 }
' "$log"
exit $status
