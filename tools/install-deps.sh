#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
set -euo pipefail
packages=(
  build-essential cmake ninja-build ccache lld pkg-config python3 libc6-dbg
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libjpeg62-turbo-dev libpcre3-dev liblzma-dev libmad0-dev
  libspeex-dev libspeexdsp-dev libsqlite3-dev
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  libsdl2-dev libcurl4-openssl-dev libssl-dev ca-certificates libicu-dev libidn2-dev idn2
  python3-numpy python3-scipy python3-pil libfontconfig-dev fontconfig libfreetype-dev fonts-dejavu-core fonts-dejavu-extra fonts-liberation2 fonts-urw-base35
  libcairo2-dev libpixman-1-dev libglu1-mesa-dev
  libexpat1-dev libpng-dev python3-fonttools tzdata unicode-data imagemagick libjpeg-turbo-progs pngcheck libxml2-utils
  ffmpeg lame eyed3 id3v2 python3-mutagen libharfbuzz-bin libharfbuzz-dev libswscale-dev
  libx11-dev xvfb xauth xclip
  glslang-tools
  python3-svgelements librsvg2-bin fonts-ebgaramond
  python3-cryptography-vectors
  sqlite3 python3-cryptography
  libjxr-tools libmagickwand-dev
  libavformat-dev
  socat sox
  libsecret-1-dev gnome-keyring libsecret-tools dbus
  libavcodec-dev libavutil-dev libswresample-dev
  nginx libnginx-mod-rtmp libnginx-mod-stream tinyproxy rtmpdump python3-scapy
  nftables vde-switch vde-wirefilter iproute2
  coturn
  nodejs
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
