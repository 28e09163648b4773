#!/bin/sh
# Builds the record layout check as a 32-bit program and runs it, so the offsets the component
# sees on a 32-bit target are really verified, with g++ -m32 (g++-multilib, from install_deps.sh).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

"$root/scripts/install_deps.sh"
g++ -m32 -std=c++20 -Wall -Wextra -Werror -I"$root/VemoWrapper" -I"$root/platform/include" \
  "$root/tests/layout32/layout_check.cpp" -o "$out/layout_check"
"$out/layout_check"
