#!/usr/bin/env bash
# Installs the command-line tools that vellomar_bench_compress measures the engine against:
# djpeg and cjpeg, heif-enc and ffmpeg. Only the benchmark needs them; the application and
# its tests do not. Does nothing when they are all there.
set -euo pipefail

packages=(libjpeg-turbo-progs libheif-examples ffmpeg)
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
