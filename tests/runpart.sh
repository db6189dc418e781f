#!/bin/sh
# Runs one part of a Qt Test program: of its test functions, every parts-th from the part-th
# on (counting from 1), so that the functions of a long program spread over several processes,
# each within its own time limit.
#   runpart.sh program part parts
set -eu
program=$1
part=$2
parts=$3
functions=$("$program" -functions | sed -n 's/()$//p' \
    | awk -v part="$part" -v parts="$parts" '(NR - 1) % parts == part - 1')
if [ -z "$functions" ]; then
    echo "runpart.sh: $program has no test functions for part $part of $parts" >&2
    exit 1
fi
# shellcheck disable=SC2086
exec "$program" $functions
