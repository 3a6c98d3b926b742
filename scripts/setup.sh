#!/usr/bin/env bash
# Installs what a Debian 12 machine lacks to build the client (and, with --test, to test it).
set -euo pipefail

packages=(g++ cmake ninja-build ccache pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-pdf-dev qt6-svg-dev qcoro-qt6-dev qtkeychain-qt6-dev
    libboost-json1.81-dev libgl-dev libcups2-dev zlib1g-dev
    fonts-material-design-icons-iconfont fonts-roboto-unhinted fonts-urw-base35)
if [[ "${1:-}" == "--test" ]]; then
    packages+=(mold xvfb xauth poppler-utils dbus dbus-x11 gnome-keyring libsecret-1-0 libbenchmark-dev
        mingw-w64 wine64 wine cups cups-daemon cups-client openssl
        at-spi2-core python3-pyatspi)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
