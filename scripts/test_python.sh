#!/usr/bin/env bash
# Installs the Python package (python/) offline into fresh virtual environments, once against the
# build tree and once against an install prefix, and runs its tests in each with pytest.
# test_python.sh [BUILD_DIR] (default: the release build of scripts/test.sh).
#
# Debian's /usr/bin/python3 on purpose: numpy, pytest, setuptools and pip come from its packages
# (scripts/install_deps.sh), and the machine's default python3 may be another one (pyenv's).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-${VEMO_TEST_OUT:-$root/build-test}/release}
python=/usr/bin/python3
[ -x "$build/bin/vemo" ] || { echo "$build/bin/vemo is missing: build the tree first"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; exit 1; }
for where in build:"$build" install:"$tmp/prefix"; do
  name=${where%%:*}
  tree=${where#*:}
  env_dir=$tmp/venv-$name
  echo "=== the package against the $name tree ($tree)"
  # The system's site packages give numpy and pytest; --no-index keeps pip off the network.
  "$python" -m venv --system-site-packages "$env_dir"
  VEMOWRAPPER_LIBRARY_DIR=$tree/lib "$env_dir/bin/python" -m pip install --quiet --no-build-isolation --no-index \
    "$root/python"
  # Run from elsewhere, so the tests import the installed package, not python/vemowrapper.
  (cd "$tmp" && VEMO_BIN=$tree/bin "$env_dir/bin/python" -m pytest -q -p no:cacheprovider "$root/python/tests")
done
