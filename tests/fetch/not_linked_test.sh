#!/usr/bin/env bash
# Checks that no program loads libcurl as it starts: the fetch layer loads it
# on the first fetch (fetch/curl_library.h), and a program that names it, or
# names a library that does, pays its start-up on every run. ldd lists what
# the loader maps at start, the program's own NEEDED entries and theirs.
#   not_linked_test.sh PROGRAM...
set -euo pipefail
for program in "$@"; do
  loaded=$(ldd "$program")
  if grep -i libcurl <<< "$loaded"; then
    echo "not_linked_test: $program loads libcurl at start"
    exit 1
  fi
  echo "not_linked_test: $program does not load libcurl at start"
done
