# Sourced by the desktop suites, first thing: `desktop_session [--bus]` runs the
# sourcing script again inside its own Xvfb (with --bus also its own session bus;
# without it no bus at all) and exits with its code; inside, it leaves a fresh
# work folder in $work that is also the home and the XDG folders of the run. The whole
# run is cut off after DESKTOP_SESSION_TIMEOUT_S seconds (240 unless set). When it fails, the
# logs the suite left in the folder are printed, and the core files of its crashed processes are
# kept (the processes the suites start run in $work/cores, with core files allowed).
#
# xvfb-run -a picks its display racily, so suites that run beside each other are each
# given a display of their own in ZUVO_E2E_DISPLAY; a display already taken falls back to -a.
xvfb_display_args() {
  local n=${ZUVO_E2E_DISPLAY:-}
  if [ -n "$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then echo "-n $n"; else echo "-a"; fi
}

desktop_session() {
  local bus=${1:-}
  if [ "${ZUVO_E2E_INNER:-}" != 1 ]; then
    local dir rc=0 wrap=()
    dir=$(mktemp -d)
    [ "$bus" = --bus ] && wrap=(dbus-run-session --)
    ZUVO_E2E_INNER=1 ZUVO_E2E_WORK="$dir" timeout "${DESKTOP_SESSION_TIMEOUT_S:-240}" xvfb-run $(xvfb_display_args) -s "-screen 0 1600x1000x24" "${wrap[@]}" \
      bash "$0" || rc=$?
    [ "$rc" -eq 0 ] || desktop_session_evidence "$dir"
    # The web view's helper processes may still be leaving their caches for a moment.
    rm -rf "$dir" 2>/dev/null || { sleep 2; rm -rf "$dir" || true; }
    exit "$rc"
  fi
  work=$ZUVO_E2E_WORK
  export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" \
    XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" NO_AT_BRIDGE=1 GTK_A11Y=none
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
  chmod 700 "$XDG_RUNTIME_DIR"
  [ "$bus" = --bus ] || unset DBUS_SESSION_BUS_ADDRESS
  # A web process that dies takes the session with it; its core file says where.
  ulimit -c unlimited 2>/dev/null || ulimit -c "$(ulimit -H -c)"
  export ZUVO_E2E_CORES="$work/cores"
  mkdir -p "$ZUVO_E2E_CORES"
}

# The evidence of a failed run in folder $1: its logs' last lines, and where a core file went.
desktop_session_evidence() {
  local dir=$1 log kept pattern
  for log in "$dir"/*.log; do
    [ -s "$log" ] || continue
    echo "--- $(basename "$log"), last 80 lines" >&2
    tail -n 80 "$log" >&2
  done
  pattern=$(cat /proc/sys/kernel/core_pattern 2>/dev/null || echo core)
  if compgen -G "$dir/cores/*" >/dev/null; then
    kept=$(mktemp -d "${TMPDIR:-/tmp}/zuvo-e2e-cores.XXXXXX")
    mv "$dir"/cores/* "$kept"/
    echo "--- core files, kept in $kept:" >&2
    ls -l "$kept" >&2
  elif [ "${pattern#|}" != "$pattern" ]; then
    echo "--- no core file in the run's folder: kernel.core_pattern hands them to ${pattern#|}" >&2
  elif [ "${pattern#/}" != "$pattern" ]; then
    echo "--- no core file in the run's folder: kernel.core_pattern writes them to $pattern" >&2
  else
    echo "--- no core file: no process of the run left one in its folder (kernel.core_pattern: $pattern)" >&2
  fi
}
