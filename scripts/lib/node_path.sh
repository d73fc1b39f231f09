# The Node that setup installs into .tools/node when the machine's is older than the front end's
# tools need; sourced by the scripts so that it comes first on PATH.
zuvo_node_bin="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/.tools/node/node_modules/.bin"
if [ -x "$zuvo_node_bin/node" ]; then
  case ":$PATH:" in
    *":$zuvo_node_bin:"*) ;;
    *) export PATH="$zuvo_node_bin:$PATH" ;;
  esac
fi
unset zuvo_node_bin
# A Node installed after the shell first looked `node` up is found only once its memory of
# command paths is cleared (make puts the folder on PATH before setup fills it).
hash -r
