# Shared by scripts/run and scripts/test: installs what the build needs (only what is missing),
# then configures and builds. Sourced, not run.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core
  fonts-paratype qt6-translations-l10n
  xvfb xauth xdotool imagemagick x11-utils libxcb1-dev python3 desktop-file-utils
  qt6-wayland sway wtype grim
  libpipewire-0.3-dev pipewire pipewire-bin wireplumber pipewire-pulse pulseaudio-utils
  dbus-daemon sox tmux pavucontrol-qt pipewire-jack jackd2 python3-numpy
  pipewire-alsa alsa-utils python3-pyaudio
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-gi python3-dbus
  dpkg-dev librsvg2-bin lintian appstream systemd man-db
)

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() { # build DIR BUILD_TYPE [CMAKE_OPTION...]
  local dir=$1 type=$2
  shift 2
  cmake -S "$repo" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
  cmake --build "$dir" --parallel
}
