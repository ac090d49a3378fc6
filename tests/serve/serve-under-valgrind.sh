#!/usr/bin/env bash
# Runs sheetcleave-serve under valgrind, requests every file of the built page
# (plus a missing one, a malformed request and two decodes), stops it with SIGTERM and fails
# on any memory error or definite leak, or on a non-zero exit status.
set -euo pipefail
serve=${1:?usage: serve-under-valgrind.sh SERVE_BINARY PAGE_DIR}
page_dir=${2:?usage: serve-under-valgrind.sh SERVE_BINARY PAGE_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

valgrind --quiet --leak-check=full --errors-for-leak-kinds=definite --error-exitcode=99 \
  --log-file="$work/valgrind.log" "$serve" > "$work/address" &
pid=$!

deadline=$((SECONDS + 60))
until [ -s "$work/address" ]; do
  if ! kill -0 "$pid" 2>/dev/null || ((SECONDS > deadline)); then
    echo "sheetcleave-serve did not start"; cat "$work/valgrind.log"; exit 1
  fi
  sleep 0.1
done
base=$(head -n 1 "$work/address")

status=0
while IFS= read -r file; do
  path=${file#"$page_dir"}
  code=$(curl -s -o /dev/null -w '%{http_code}' "${base%/}$path")
  if [ "$code" != 200 ]; then echo "GET $path gave $code"; status=1; fi
done < <(find "$page_dir" -type f)
curl -s -o /dev/null "${base}missing.js"
curl -s -o /dev/null -X POST --data 'x' "${base}%FF%2e%2e/"
# A body no route reads, and a handed file's route, which is not served here.
curl -s -o /dev/null --data-binary 'no JPEG' "${base}native/jpeg?scale=1"
curl -s -o /dev/null "${base}handed/abc/picture?at=0&object=1&length=9&scale=8"
# A request line the server cannot parse never reaches the handler.
printf 'NOT A REQUEST\r\n\r\n' | timeout 5 bash -c "cat > /dev/tcp/127.0.0.1/${base##*:}" 2>/dev/null || true


kill -TERM "$pid"
wait "$pid" || status=$?
if [ -s "$work/valgrind.log" ]; then cat "$work/valgrind.log"; fi
if [ "$status" -ne 0 ]; then echo "sheetcleave-serve under valgrind ended with $status"; exit 1; fi
echo "served $(find "$page_dir" -type f | wc -l) files under valgrind; no errors, no definite leaks, exit 0"
