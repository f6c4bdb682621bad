#!/usr/bin/env bash
# The one list of Debian packages Corvane needs to build, test and run. Safe to run again.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  # app: Qt 6, QML engine modules, QCoro
  qt6-base-dev qt6-declarative-dev qcoro-qt6-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml-workerscript
  # libraries
  nlohmann-json3-dev libblkid-dev libmount-dev libssl-dev openssl
  # tests and benchmarks (googletest also ships the sources the Windows build compiles)
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the service's Linux install: systemctl enables its unit (tests install into a temporary root)
  systemd
  # real cards in tests: loop devices with exFAT through FUSE (sfdisk from fdisk writes their partition tables)
  util-linux fdisk exfatprogs exfat-fuse fuse3
  # Windows cross build, Authenticode signing and Wine to run it
  g++-mingw-w64-x86-64-posix wine64 wine osslsigncode
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
