#!/usr/bin/env bash
# Checks qilvo-server's systemd unit with systemd-analyze verify: the unit as
# installed, its ExecStart pointed at the program just built. verify warns
# about what it cannot parse without failing, so any word from it fails here.
#   unit_test.sh UNIT PROGRAM
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed "s#/usr/bin/qilvo-server#$2#" "$1" > "$work/qilvo-server.service"
out=$(systemd-analyze verify --man=no "$work/qilvo-server.service" 2>&1) || { echo "$out"; exit 1; }
[[ -z "$out" ]] || { echo "$out"; exit 1; }
grep -q '^ExecStart=.*\$QILVO_SERVER_OPTS$' "$work/qilvo-server.service"
echo "unit_test: qilvo-server.service verifies"
