#!/usr/bin/env bash
# Sets up the machine, builds the project (Release) and runs the full benchmark, printing its
# Markdown tables and the machine they ran on. The benchmark images are made once, in
# build-bench/bench-data, and kept.
#   scripts/bench.sh [--update-readme] [vemo_bench options, e.g. --quick]
# --update-readme also puts the tables into README.md, between the bench:begin and bench:end marks.
set -euo pipefail
cd "$(dirname "$0")/.."
update=0
args=()
for arg in "$@"; do
  if [ "$arg" = --update-readme ]; then update=1; else args+=("$arg"); fi
done
build=build-bench

scripts/install_deps.sh
scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release -DVEMO_BUILD_TESTS=OFF >"$build.build.log" 2>&1 || {
  tail -n 50 "$build.build.log"
  exit 1
}
tables=$(mktemp)
trap 'rm -f "$tables"' EXIT
"$build/bin/vemo_bench" "${args[@]}" | tee "$tables"

if [ "$update" -eq 1 ]; then
  grep -q '^<!-- bench:begin -->$' README.md && grep -q '^<!-- bench:end -->$' README.md || {
    echo "README.md has no <!-- bench:begin --> / <!-- bench:end --> lines to put the tables between" >&2
    exit 1
  }
  # The run's output after a line that says when and where it ran, its headings one level down
  # (they sit under the README's own), blank lines single.
  block=$(mktemp)
  trap 'rm -f "$tables" "$block"' EXIT
  command="scripts/bench.sh${args[*]:+ ${args[*]}}"
  machine=$(sed -n 's/^machine: //p' "$tables")
  {
    echo "Numbers from the run of \`$command\` on $(date -u +%Y-%m-%d): ${machine}."
    echo
    sed -e '/^# vemo_bench/d' -e '/^machine: /d' -e 's/^\(#\{1,5\}\) /\1# /' "$tables"
    echo
  } | cat -s | sed -e '/./,$!d' >"$block"
  awk -v block="$block" '
    /^<!-- bench:begin -->$/ { print; print ""; while ((getline line < block) > 0) print line; skip = 1; next }
    /^<!-- bench:end -->$/ { skip = 0 }
    !skip' README.md >README.md.new
  mv README.md.new README.md
  echo "README.md: benchmark tables updated" >&2
fi
