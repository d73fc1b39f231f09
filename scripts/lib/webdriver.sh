# Sourced by the desktop suites: starts WebKitWebDriver on a free loopback port,
# waits until it answers, and leaves its address in $driver_url and its pid in $driver.
start_webdriver() {
  local log=$1 port
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  WebKitWebDriver --host=127.0.0.1 --port="$port" >"$log" 2>&1 &
  driver=$!
  driver_url="http://127.0.0.1:$port"
  for _ in $(seq 1 50); do
    curl -sf "$driver_url/status" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  return 1
}
