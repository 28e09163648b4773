#!/bin/sh
# Builds the record layout check as a 32-bit program and runs it, so the offsets the component
# sees on a 32-bit target are really verified. Needs g++ with -m32 (Debian: g++-multilib).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

if ! echo 'int main() { return 0; }' | g++ -m32 -x c++ - -o "$out/probe" 2>/dev/null; then
  apt-get install -y g++-multilib
fi
g++ -m32 -std=c++20 -Wall -Wextra -Werror -I"$root/VemoWrapper" -I"$root/platform/include" \
  "$root/tests/layout32/layout_check.cpp" -o "$out/layout_check"
"$out/layout_check"
