#!/usr/bin/env bash
# qilvo-server under load, on this machine only (127.0.0.1). Builds nothing:
# give it a Release build that has qilvo-server and qilvo-cli.
#
#   cmake --preset release
#   cmake --build --preset release --target qilvo-server qilvo-cli
#   bench/server/run.sh [BUILD_DIR] [SECONDS]
#
# Cases, each on a freshly started server (--port 0, its defaults otherwise),
# with wrk and the server sharing the machine:
#   1. one article per request, 64 keep-alive connections: articles a second;
#   2. the same with 4 connections: latency percentiles (p99);
#   3. the batch route against qilvo-cli --jsonl -j2, the same articles;
# and the server's peak resident memory in each. The articles come from
# make_articles.py (news-sized, generated from the built-in samples).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$root/build-bench}")
seconds=${2:-10}
server_bin="$build/server/qilvo-server"
cli="$build/cli/qilvo-cli"
for f in "$server_bin" "$cli"; do
  [[ -x "$f" ]] || { echo "run.sh: no $f (see the comment at the top)"; exit 2; }
done
command -v wrk > /dev/null || { echo "run.sh: no wrk (scripts/install-deps installs it)"; exit 2; }

work=$(mktemp -d)
server_pid=""
cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2> /dev/null && wait "$server_pid" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT

/usr/bin/python3 "$root/bench/server/make_articles.py" "$work/articles.jsonl" 2000
# The batch: the same articles ten times over.
for _ in $(seq 10); do cat "$work/articles.jsonl"; done > "$work/batch.jsonl"
export QILVO_BENCH_ARTICLES="$work/articles.jsonl"
echo "articles: $(wc -l < "$work/articles.jsonl"), $(($(wc -c < "$work/articles.jsonl") / $(wc -l < "$work/articles.jsonl"))) bytes of JSON each on average; $(nproc) cores"

start_server() {
  "$server_bin" --port 0 "$@" > "$work/server.out" 2> "$work/server.err" &
  server_pid=$!
  for _ in $(seq 100); do
    url=$(grep -o 'http://[^ ]*' "$work/server.out" || true)
    [[ -n "$url" ]] && return 0
    sleep 0.05
  done
  echo "run.sh: the server did not start"; cat "$work/server.err"; exit 1
}
stop_server() {
  kill -TERM "$server_pid"
  wait "$server_pid" || { echo "run.sh: the server exited with $?"; exit 1; }
  server_pid=""
}
peak_rss_mb() { awk '/VmHWM/ {printf "%.1f", $2 / 1024}' "/proc/$server_pid/status"; }
# The server's CPU time so far, in clock ticks (user + system).
cpu_ticks() { awk '{print $14 + $15}' "/proc/$server_pid/stat"; }
tick=$(getconf CLK_TCK)
# Warms the server up: every worker and buffer at its working size.
warm() { wrk -t1 -c4 -d1s -s "$root/bench/server/post.lua" "$url" > /dev/null; }

echo
echo "== 1. one article per request, 64 connections, ${seconds}s"
start_server
warm
before=$(cpu_ticks)
wrk -t2 -c64 -d"${seconds}s" -s "$root/bench/server/post.lua" "$url" | tee "$work/wrk64.txt"
after=$(cpu_ticks)
requests=$(awk '/requests in/ {print $1}' "$work/wrk64.txt")
echo "articles/s: $(awk '/Requests\/sec/ {print $2}' "$work/wrk64.txt"); server peak RSS: $(peak_rss_mb) MB"
server_us=$(awk -v t="$((after - before))" -v k="$tick" -v n="$requests" 'BEGIN {printf "%.0f", 1e6 * t / k / n}')
stop_server
# The same articles through the library alone, one thread: what a request
# costs beyond that is the server's.
# The file is named rather than piped in: qilvo-cli reads standard input
# through C stdio a character at a time, which costs it about as much again.
/usr/bin/time -f "%U %S" -o "$work/cli.cpu" "$cli" --jsonl -j1 "$work/batch.jsonl" > /dev/null
cli_us=$(awk -v n="$(wc -l < "$work/batch.jsonl")" '{printf "%.0f", 1e6 * ($1 + $2) / n}' "$work/cli.cpu")
echo "CPU per article: server ${server_us} us; qilvo-cli --jsonl -j1 ${cli_us} us (the library and the JSON);" \
     "the server's own: $((server_us - cli_us)) us"

echo
echo "== 2. one article per request, 4 connections, ${seconds}s, latency"
start_server
warm
wrk -t1 -c4 -d"${seconds}s" --latency -s "$root/bench/server/post.lua" "$url" | tee "$work/wrk4.txt"
echo "p99: $(awk '$1 == "99%" {print $2}' "$work/wrk4.txt"); server peak RSS: $(peak_rss_mb) MB"
stop_server

echo
echo "== 3. the batch route against qilvo-cli --jsonl -j2, $(wc -l < "$work/batch.jsonl") articles"
start_server
warm
t0=$(date +%s.%N)
curl -sS --fail -H 'Content-Type: application/x-ndjson' --data-binary @"$work/batch.jsonl" \
  "${url}v1/summarize/batch" > "$work/batch.out"
t1=$(date +%s.%N)
server_rss=$(peak_rss_mb)
stop_server
/usr/bin/time -f "%M" -o "$work/cli.rss" "$cli" --jsonl -j2 "$work/batch.jsonl" > "$work/cli.out"
t2=$(date +%s.%N)
cmp -s "$work/batch.out" "$work/cli.out" || { echo "run.sh: the batch route and qilvo-cli --jsonl differ"; exit 1; }
awk -v n="$(wc -l < "$work/batch.jsonl")" -v a="$t0" -v b="$t1" -v c="$t2" -v srss="$server_rss" \
    -v crss="$(cat "$work/cli.rss")" 'BEGIN {
  server = n / (b - a); cli = n / (c - b);
  printf "batch route: %.0f articles/s (peak RSS %s MB); qilvo-cli --jsonl -j2: %.0f articles/s (peak RSS %.1f MB); %.0f%%\n",
         server, srss, cli, crss / 1024, 100 * server / cli }'
