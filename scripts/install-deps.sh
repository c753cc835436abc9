#!/usr/bin/env bash
# Installs the Debian 12 packages Vellomar needs to build, run and test. Does nothing when
# every package is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-svg-dev
  qt6-image-formats-plugins qt6-qpa-plugins libgl-dev
  libssl-dev nlohmann-json3-dev libheif-dev libexiv2-dev libraw-dev libjpeg-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  libgtest-dev libgmock-dev
  libsystemd-dev libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-res0-dev libicu-dev
  xvfb xauth openbox gdu ccache lld dbus-daemon
  # Second file systems for the tests of moves across them: ext4 images with coarse times
  # (mkfs.ext4 -I 128), FAT images, loop mounts
  e2fsprogs dosfstools mount
  # An exFAT card served by FUSE, which refuses no-replace renames and hard links and renumbers
  # its files at every mount
  exfat-fuse exfatprogs
  # A real photograph for the tests of the perceptual hash (a synthetic picture is too smooth)
  mate-backgrounds
)

exec "$(dirname "$0")/install-packages.sh" "${packages[@]}"
