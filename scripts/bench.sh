#!/usr/bin/env bash
# Sets up the machine, builds the project (Release) and runs the full benchmark, printing its
# Markdown tables and the machine they ran on. The benchmark images are made once, in
# build-bench/bench-data, and kept.
#   scripts/bench.sh [--update-readme] [vemo_bench options, e.g. --quick]
# The tables are also drawn as SVG plots (scripts/bench_plots.py) in build-bench/plots.
# --update-readme also puts the tables into README.md, between the bench:begin and bench:end marks,
# with the plots beside them, written to docs/pictures.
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
plots=$build/plots
[ "$update" -eq 0 ] || plots=docs/pictures
mapfile -t svgs < <(python3 scripts/bench_plots.py "$tables" "$plots")
echo "plots: ${svgs[*]/#/$plots/}" >&2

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
  } | cat -s | sed -e '/./,$!d' >"$block.tables"
  # Each section's plots after its tables: milliseconds per view before section 3, views per
  # second before section 4.
  ms="" vps=""
  for svg in "${svgs[@]}"; do
    case $svg in
      bench-ms-per-view-*) ms+="![${svg%.svg}](docs/pictures/$svg)"$'\n\n' ;;
      bench-views-per-second.svg) vps+="![${svg%.svg}](docs/pictures/$svg)"$'\n\n' ;;
    esac
  done
  MS=$ms VPS=$vps awk '/^### 3\. / { printf "%s", ENVIRON["MS"] } /^### 4\. / { printf "%s", ENVIRON["VPS"] } { print }' \
    "$block.tables" >"$block"
  rm -f "$block.tables"
  awk -v block="$block" '
    /^<!-- bench:begin -->$/ { print; print ""; while ((getline line < block) > 0) print line; skip = 1; next }
    /^<!-- bench:end -->$/ { skip = 0 }
    !skip' README.md >README.md.new
  mv README.md.new README.md
  echo "README.md: benchmark tables updated" >&2
fi
