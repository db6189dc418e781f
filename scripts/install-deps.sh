#!/usr/bin/env bash
# Installs every Debian package Tonelith needs to build, test and run.
# Idempotent: installs only what is missing; runs as root or through sudo.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache lld clang-format-14 pkg-config git
    qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-webengine-dev qt6-webengine-dev-tools
    qt6-webchannel-dev qt6-svg-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
    libqt6opengl6-dev libgl-dev libxkbcommon-dev
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
    qml6-module-qtquick-window qml6-module-qtqml-workerscript qml6-module-qtquick-templates
    qml6-module-qtwebchannel qml6-module-qtquick-shapes
    libcsound64-dev libcsnd-dev libcsnd6-6.0v5 csound csound-utils csound-doc
    librtmidi-dev libasound2-dev graphviz python3 xvfb xauth
    breeze-icon-theme librsvg2-bin
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
