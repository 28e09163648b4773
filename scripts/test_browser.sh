#!/usr/bin/env bash
# vemo serve's viewer page in headless chromium (tests/tools/serve/browser): test_browser.sh BUILD_DIR [WORK_DIR].
# Skips, saying why, where node, npm or chromium is missing (scripts/install_deps.sh installs them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
work=${2:-$build/browser-test}
for tool in node npm; do
  if ! command -v "$tool" >/dev/null; then
    echo "browser test skipped: $tool is not installed (scripts/install_deps.sh)"
    exit 0
  fi
done
if ! command -v chromium >/dev/null && ! command -v chromium-browser >/dev/null; then
  echo "browser test skipped: chromium is not installed (scripts/install_deps.sh)"
  exit 0
fi
# The test and its lock file run from the work folder, so node_modules stays out of the sources.
mkdir -p "$work"
cp "$root"/tests/tools/serve/browser/{package.json,package-lock.json,viewer_test.mjs} "$work"/
(cd "$work" && npm ci --prefer-offline --no-audit --no-fund --ignore-scripts >/dev/null)
node "$work/viewer_test.mjs" "$build/bin/vemo" "$work/files"
