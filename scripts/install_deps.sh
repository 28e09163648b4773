#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need (as root), once.
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  libgtest-dev
  libgdal-dev gdal-bin libopenjp2-7-dev libtiff-dev libjpeg-dev libpng-dev libvips-dev
  libturbojpeg0-dev
  liblcms2-dev
  python3
  libsdl2-dev xvfb xauth xdotool x11-apps netpbm
  g++-multilib
  python3-numpy python3-pytest python3-setuptools python3-wheel python3-pip python3-venv
  clang libclang-rt-dev
  libcpp-httplib-dev libturbojpeg0-dev chromium
  libvips-tools python3-gdal wrk
)
# Node.js with npm for the web front end and the browser test, unless a Node.js is there already
# (one from another source brings its own npm, which Debian's npm package would conflict with).
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
