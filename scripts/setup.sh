#!/usr/bin/env bash
# Installs what the build and the tests need, once. Safe to run again: each step checks first.
#   - Debian packages: the mingw-w64 cross compiler, CMake, GoogleTest sources, Wine (32-bit),
#     Xvfb, fonts, screenshot tools, Ghostscript (page pictures of printouts), the server's libraries,
#     clang with libFuzzer and the sanitizers for the fuzz targets, and NSIS with zip/unzip for the
#     installer and the portable archive of `make package`.
#   - libjpeg-turbo, cross-built from Debian's source package into build/deps/ for the i686 target.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
deps=$build/deps
mkdir -p "$deps"

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
apt_env=(env DEBIAN_FRONTEND=noninteractive)

log() { printf '[setup] %s\n' "$*"; }

need_pkgs=(
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix mingw-w64-i686-dev binutils-mingw-w64-i686
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
  cmake make googletest
  wine wine32:i386 wine64
  xvfb x11-apps imagemagick xdotool
  ghostscript
  fonts-liberation fonts-dejavu-core
  libasio-dev libinih-dev python3
  libjpeg62-turbo-dev
  clang libclang-rt-14-dev
  locales
  dpkg-dev
  nsis zip unzip
)

missing=()
for p in "${need_pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  log "installing: ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
  "${sudo_cmd[@]}" "${apt_env[@]}" apt-get update -qq
  "${sudo_cmd[@]}" "${apt_env[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# libjpeg-turbo for both Windows targets, from Debian's own source package.
for arch in i686 x86_64; do
  jpeg_prefix=$deps/libjpeg-$arch
  [ -f "$jpeg_prefix/lib/libjpeg.a" ] && continue
  log "cross-building libjpeg-turbo for $arch"
  srcs=/etc/apt/sources.list.d/quillo-deb-src.sources
  if ! grep -rqs 'deb-src' /etc/apt/sources.list.d/ /etc/apt/sources.list 2>/dev/null; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | "${sudo_cmd[@]}" tee "$srcs" >/dev/null
    "${sudo_cmd[@]}" "${apt_env[@]}" apt-get update -qq
  fi
  work=$deps/libjpeg-src-$arch
  rm -rf "$work"; mkdir -p "$work"
  (cd "$work" && apt-get source -qq --download-only libjpeg-turbo >/dev/null 2>&1 && dpkg-source -x --skip-patches ./*.dsc src >/dev/null 2>&1)
  cat > "$work/toolchain.cmake" <<TC
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR $arch)
set(CMAKE_C_COMPILER $arch-w64-mingw32-gcc-posix)
set(CMAKE_RC_COMPILER $arch-w64-mingw32-windres)
TC
  cmake -S "$work/src" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DWITH_SIMD=0 -DENABLE_SHARED=0 -DWITH_TURBOJPEG=0 \
        -DCMAKE_INSTALL_PREFIX="$jpeg_prefix" >/dev/null
  cmake --build "$work/build" -j"$(nproc)" >/dev/null
  cmake --install "$work/build" >/dev/null
  rm -rf "$work"
done

log "ready"
