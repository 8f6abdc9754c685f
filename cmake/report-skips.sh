#!/usr/bin/env bash
# Runs a GoogleTest program for CTest where CTest cannot see its cases one by one: the output
# passes through, and a run that passed with skipped cases ends with 77, which the test's
# SKIP_RETURN_CODE turns into a skip (a failure stays a failure).
#   report-skips.sh PROGRAM [ARGS ...]
log=$(mktemp "${TMPDIR:-/tmp}/orb-skips.XXXXXX") || exit 1
"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if [ "$status" -eq 0 ] && grep -q '^\[  SKIPPED \]' "$log"; then status=77; fi
rm -f "$log"
exit "$status"
