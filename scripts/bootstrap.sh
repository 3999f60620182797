#!/usr/bin/env bash
# Installs the Debian packages the build needs (when missing and running as
# root), then configures and builds into $ZENDRAK_BUILD_DIR (default build/).
# Extra CMake arguments come from $ZENDRAK_CMAKE_ARGS; $ZENDRAK_BUILD_TARGETS
# (space-separated) builds only those targets instead of everything.
set -euo pipefail

cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake pkg-config ccache
  liblua5.4-dev
  libsdl2-dev
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  libopenal-dev
  libfreetype-dev fonts-dejavu-core
  libassimp-dev libpng-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  python3 iproute2
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

if ((${#missing[@]})); then
  if [[ $(id -u) -eq 0 ]]; then
    echo "bootstrap: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "bootstrap: these Debian packages are missing: ${missing[*]}" >&2
    echo "bootstrap: install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi

build_dir=${ZENDRAK_BUILD_DIR:-build}
# Lets ccache cache the objects built with the tests' precompiled header.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
jobs=$(nproc 2>/dev/null || echo 2)
# shellcheck disable=SC2086
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=${ZENDRAK_BUILD_TYPE:-RelWithDebInfo} ${ZENDRAK_CMAKE_ARGS:-} >/dev/null
targets=()
for target in ${ZENDRAK_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$build_dir" -j "$jobs" "${targets[@]}"
