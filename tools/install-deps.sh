#!/usr/bin/env bash
# Installs what Vellumin needs to build, run and test on Debian 12. The export tests
# read the files back with software we did not write: python3-psd-tools, pngcheck,
# exiftool (libimage-exiftool-perl) and ImageMagick.
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends \
  cmake ninja-build g++ clang libclang-rt-14-dev freeglut3-dev libglew-dev libglu1-mesa-dev libgl-dev libegl-dev \
  libgl1-mesa-dri libegl-mesa0 xvfb xauth xdotool x11-utils imagemagick qt6-base-dev libfreetype-dev libharfbuzz-dev fonts-roboto \
  liblzma-dev libjpeg-dev libpng-dev libxi-dev libxcursor-dev libxfixes-dev libx11-dev libxxf86vm-dev libxrandr-dev libcurl4-openssl-dev \
  libgtest-dev libbenchmark-dev nlohmann-json3-dev zlib1g-dev \
  python3-psd-tools python3-pil pngcheck libimage-exiftool-perl \
  librsvg2-bin dpkg-dev desktop-file-utils appstream libxml2-utils shared-mime-info xdg-utils libglib2.0-bin \
  man-db lintian
