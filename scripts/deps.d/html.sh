#!/usr/bin/env bash
# The browser test's Node packages (playwright-core, which drives Debian's
# chromium), installed from the lock file into tests/html/browser only when
# they are missing; Node itself from Debian only when there is no node.
set -euo pipefail
cd "$(dirname "$0")/../.."

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; elif command -v sudo >/dev/null; then sudo "$@"; else
    echo "install-deps: need root to run: $*" >&2; exit 1; fi
}

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "install-deps: installing nodejs and npm"
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -qq || true
  as_root apt-get install -y -qq --no-install-recommends nodejs npm
fi

browser=tests/html/browser
if [ ! -d "$browser/node_modules/playwright-core" ]; then
  echo "install-deps: installing the browser test's Node packages"
  (cd "$browser" && npm ci --no-audit --no-fund --loglevel=error)
fi
