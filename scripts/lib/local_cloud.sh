# Sourced by scripts/run and scripts/run-web: `start_local_cloud` starts the local cloud
# (with its simulated factory, serving the browser build of the front end), waits until it
# listens and prints what it printed: the demo account and the browser address. The cloud
# stops when the sourcing script exits.
start_local_cloud() {
  local cloud=build/localcloud/server/zuvo-localcloud out
  port="${ZUVO_LOCALCLOUD_PORT:-47820}"
  out="$(mktemp)"
  "$cloud" --port "$port" --web-root web/dist-local \
    ${ZUVO_LOCALCLOUD_DATA:+--data "$ZUVO_LOCALCLOUD_DATA"} ${updates_dir:+--updates "$updates_dir"} >"$out" &
  cloud_pid=$!
  trap 'kill "$cloud_pid" 2>/dev/null || true; wait "$cloud_pid" 2>/dev/null || true; rm -f "'"$out"'"' EXIT
  for _ in $(seq 1 100); do
    grep -q '^Open in a browser: ' "$out" && break
    kill -0 "$cloud_pid" 2>/dev/null || { echo "run: the local cloud did not start (is port $port in use?)." >&2; exit 1; }
    sleep 0.1
  done
  grep -q '^Open in a browser: ' "$out" || { echo "run: the local cloud did not answer within 10 s." >&2; exit 1; }
  grep -v '^ZUVO_LOCALCLOUD_READY ' "$out"
  echo "A new factory's owner, for the set-up wizard: ${ZUVO_LOCALCLOUD_DATA:+ZUVO_LOCALCLOUD_DATA=$ZUVO_LOCALCLOUD_DATA }ZUVO_LOCALCLOUD_PORT=$port scripts/new-owner"
}
