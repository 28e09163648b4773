#!/usr/bin/env bash
# Builds, with mingw-w64, static libraries of the codecs the component's direct backends use on
# Windows: libjpeg-turbo, libtiff (zlib and JPEG only) and OpenJPEG, and libpng for vemo.exe's
# PNG output, each from Debian's own source package of the version the Linux build links (so both
# decode and encode with the same code), and zlib from Debian's libz-mingw-w64-dev. Libraries and
# headers only: no tools, no documentation, no shared libraries.
#
# Usage: scripts/build_windows_codecs.sh [cache folder] [arch]     (arch: i686, the default, or x86_64)
# The last line printed is the prefix (include/, lib/) to give the component's build as
# -DVEMO_WINDOWS_CODECS=PREFIX. The prefix is named by the packages' versions and the arch, and
# marked complete only once everything is in it, so a second run with the same versions builds
# nothing. Sources come from `apt-get source` (a deb-src entry for the machine's suites is added
# when there is none).
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
root=$(pwd)
cache=${1:-$root/build-win32/codecs}
arch=${2:-i686}
triple=$arch-w64-mingw32
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

# The version of a binary package: the installed one, else the one apt would install.
version_of() {
  local v
  v=$(dpkg-query -W -f='${Version}\n' "$1" 2>/dev/null | head -n 1 || true)
  [ -n "$v" ] || v=$(apt-cache policy "$1" | awk '/Candidate:/ {print $2}')
  [ -n "$v" ] && [ "$v" != "(none)" ] || { echo "no version of $1 known to apt" >&2; exit 1; }
  echo "$v"
}

# --- Tools: the cross compilers the rest of the Windows build uses (the posix thread model),
# nasm for libjpeg-turbo's SIMD code, dpkg-dev for apt-get source, zlib for mingw.
packages=(cmake make dpkg-dev nasm gcc-mingw-w64-${arch/_/-}-posix g++-mingw-w64-${arch/_/-}-posix binutils-mingw-w64-${arch/_/-} libz-mingw-w64-dev)
installed=$(dpkg-query -W -f='${Status}\n' "${packages[@]}" 2>/dev/null | grep -c "install ok installed" || true)
if [ "$installed" -ne ${#packages[@]} ]; then
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${packages[@]}"
fi

jpeg_version=$(version_of libjpeg62-turbo)
tiff_version=$(version_of libtiff6)
openjpeg_version=$(version_of libopenjp2-7)
png_version=$(version_of libpng16-16)
zlib_version=$(version_of libz-mingw-w64-dev)
key="$arch-jpeg_${jpeg_version}-tiff_${tiff_version}-openjpeg_${openjpeg_version}-png_${png_version}-zlib_${zlib_version}"
key=${key//[:+~]/_}
prefix=$cache/$key
if [ -f "$prefix/.complete" ]; then
  echo "codecs for $arch cached: $prefix" >&2
  echo "$prefix"
  exit 0
fi

# --- Sources, one folder per source package and version, kept across runs.
have_deb_src() { apt-get source --print-uris libtiff6 >/dev/null 2>&1; }
if ! have_deb_src; then
  # A deb-src twin of each deb822 entry of the machine's sources.
  for f in /etc/apt/sources.list.d/*.sources; do
    grep -q '^Types:.*deb-src' "$f" && continue
    grep -q '^URIs:.*debian' "$f" || continue
    sed 's/^Types:.*/Types: deb-src/' "$f" | $SUDO tee "/etc/apt/sources.list.d/$(basename "$f" .sources)-src.sources" >/dev/null
  done
  $SUDO apt-get update -q
fi
sources=$cache/sources
mkdir -p "$sources"
# Unpacks source package $1 at version $2 into a folder of its own, once, and prints that
# folder. When the archive no longer serves that version (a security update's files replaced),
# the newest version it does serve is taken instead, and said on stderr.
fetch() {
  local want=$2 v dir
  for v in "$want" $(apt-cache showsrc "$1" | awk '/^Version:/ {print $2}' | sort -Vru); do
    dir=$sources/${1}_${v//[:+~]/_}
    if [ ! -f "$dir/.unpacked" ]; then
      rm -rf "$dir"
      mkdir -p "$dir"
      (cd "$dir" && apt-get source -q --only-source "$1=$v" >&2) || { rm -rf "$dir"; continue; }
      touch "$dir/.unpacked"
    fi
    [ "$v" = "$want" ] || echo "$1 $want is not served; built $v instead" >&2
    find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1
    return 0
  done
  echo "no source of $1 can be fetched" >&2
  return 1
}
# The source package's version equals the binary one for these packages.
jpeg_src=$(fetch libjpeg-turbo "$jpeg_version")
tiff_src=$(fetch tiff "$tiff_version")
openjpeg_src=$(fetch openjpeg2 "$openjpeg_version")
png_src=$(fetch libpng1.6 "$png_version")

rm -rf "$prefix"
mkdir -p "$prefix/include" "$prefix/lib"
work=$cache/work-$key
rm -rf "$work"
toolchain=$work/toolchain.cmake
mkdir -p "$work"
cat >"$toolchain" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR $arch)
set(CMAKE_C_COMPILER $triple-gcc-posix)
set(CMAKE_CXX_COMPILER $triple-g++-posix)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)
set(CMAKE_C_FLAGS_INIT "$([ "$arch" = i686 ] && echo "-msse2 -mfpmath=sse")")
set(CMAKE_FIND_ROOT_PATH $prefix /usr/$triple)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
jobs=$(nproc)
common=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
  -DBUILD_SHARED_LIBS=OFF)

# --- zlib: Debian's mingw build, copied in (its static archive, not the DLL's import library).
cp /usr/$triple/include/zlib.h /usr/$triple/include/zconf.h "$prefix/include/"
cp /usr/$triple/lib/libz.a "$prefix/lib/"

# --- libjpeg-turbo: the static libjpeg with SIMD, without TurboJPEG and the programs.
cmake -S "$jpeg_src" -B "$work/jpeg" "${common[@]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
  -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF -DWITH_SIMD=ON -DREQUIRE_SIMD=ON >/dev/null
# The library alone: the test programs and the tools are not built.
cmake --build "$work/jpeg" --target jpeg-static -j"$jobs" >/dev/null
cp "$work/jpeg/libjpeg.a" "$prefix/lib/"
cp "$work/jpeg/jconfig.h" "$jpeg_src/jpeglib.h" "$jpeg_src/jmorecfg.h" "$jpeg_src/jerror.h" "$prefix/include/"

# --- libtiff: zlib (deflate) and JPEG only, C only, no tools, tests, contrib or docs.
cmake -S "$tiff_src" -B "$work/tiff" "${common[@]}" -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF \
  -Dtiff-docs=OFF -Dtiff-deprecated=OFF -Dcxx=OFF -Dzlib=ON -Djpeg=ON -Dold-jpeg=OFF -Djpeg12=OFF \
  -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dlibdeflate=OFF -Dpixarlog=OFF \
  -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a" \
  -DJPEG_INCLUDE_DIR="$prefix/include" -DJPEG_LIBRARY="$prefix/lib/libjpeg.a" >/dev/null
cmake --build "$work/tiff" --target tiff -j"$jobs" >/dev/null
cp "$work/tiff/libtiff/libtiff.a" "$prefix/lib/"
cp "$tiff_src/libtiff/tiffio.h" "$tiff_src/libtiff/tiff.h" "$tiff_src/libtiff/tiffvers.h" \
  "$work/tiff/libtiff/tiffconf.h" "$prefix/include/"

# --- OpenJPEG: the static library alone, no codec programs.
cmake -S "$openjpeg_src" -B "$work/openjpeg" "${common[@]}" -DBUILD_CODEC=OFF -DBUILD_DOC=OFF \
  -DBUILD_TESTING=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_JPIP=OFF -DBUILD_JPWL=OFF -DBUILD_MJ2=OFF >/dev/null
cmake --build "$work/openjpeg" --target openjp2_static -j"$jobs" >/dev/null 2>&1 ||
  cmake --build "$work/openjpeg" --target openjp2 -j"$jobs" >/dev/null
cp "$(find "$work/openjpeg" -name 'libopenjp2.a' | head -n 1)" "$prefix/lib/"
cp "$openjpeg_src/src/lib/openjp2/openjpeg.h" "$openjpeg_src/src/lib/openjp2/opj_stdint.h" \
  "$work/openjpeg/src/lib/openjp2/opj_config.h" "$prefix/include/"

# --- libpng: the static library alone (vemo.exe writes PNG through it), no programs or tests.
cmake -S "$png_src" -B "$work/png" "${common[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=ON -DZLIB_INCLUDE_DIR="$prefix/include" \
  -DZLIB_LIBRARY="$prefix/lib/libz.a" -DSKIP_INSTALL_ALL=ON >/dev/null
cmake --build "$work/png" --target png_static -j"$jobs" >/dev/null
cp "$(find "$work/png" -maxdepth 1 -name 'libpng*.a' | head -n 1)" "$prefix/lib/libpng.a"
cp "$png_src/png.h" "$png_src/pngconf.h" "$work/png/pnglibconf.h" "$prefix/include/"

cat >"$prefix/versions.txt" <<EOF
arch $arch
libjpeg-turbo $(basename "$(dirname "$jpeg_src")") (Linux: $jpeg_version)
tiff $(basename "$(dirname "$tiff_src")") (Linux: $tiff_version)
openjpeg2 $(basename "$(dirname "$openjpeg_src")") (Linux: $openjpeg_version)
libpng1.6 $(basename "$(dirname "$png_src")") (Linux: $png_version)
zlib (libz-mingw-w64-dev) $zlib_version
EOF
rm -rf "$work"
touch "$prefix/.complete"
echo "codecs for $arch built: $prefix" >&2
echo "$prefix"
