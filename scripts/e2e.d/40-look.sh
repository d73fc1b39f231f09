#!/usr/bin/env bash
# The look sample page in two skins and both themes, photographed by Chromium.
# Pictures land in $ZUVO_LOOK_SHOTS (default: a folder under the system temp dir).
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../../web"
node --test e2e/look.test.mjs
