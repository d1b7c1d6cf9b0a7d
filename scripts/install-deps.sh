#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and
# only those that are missing. Uses sudo when not run as root.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  build-essential cmake pkg-config git
  libwxgtk3.2-dev libgl-dev libglu1-mesa-dev libglew-dev libdevil-dev
  libgtk-3-dev
  libegl-dev libgl1-mesa-dri libegl-mesa0
  libpng-dev
  libtinygltf-dev
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  clang libclang-rt-dev
  xvfb openbox xdotool x11-utils imagemagick assimp-utils
  librsvg2-bin
  hyperfine
  astcenc
  libnvtt-bin python3-pil
  locales desktop-file-utils appstream dpkg-dev file
  shared-mime-info gtk-update-icon-cache
  scdoc
  lintian
  man-db
  tumbler
  dbus-daemon
  python3-gi
  gir1.2-gnomedesktop-3.0
  bubblewrap
  jq
  bash-completion
  fish
  strace
)

# shellcheck source=apt-install.sh
. "$root/scripts/apt-install.sh"
install_missing_packages "${packages[@]}"

# The export must not depend on the user's locale; the tests check that in a
# Russian one, so make sure it exists.
if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
  echo "Generating the ru_RU.UTF-8 locale"
  if [ -f /etc/locale.gen ] && grep -q '^# *ru_RU.UTF-8 UTF-8' /etc/locale.gen; then
    "${sudo_cmd[@]}" sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  elif ! grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo "ru_RU.UTF-8 UTF-8" | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  fi
  "${sudo_cmd[@]}" locale-gen
fi

# The Khronos glTF validator, which the tests of the glTF export run with
# node: from the npm registry into a folder of the tree that git ignores.
# Node's own packaging may bring npm along, so each is installed only when
# its command is missing.
node_packages=()
command -v node >/dev/null || node_packages+=(nodejs)
command -v npm >/dev/null || node_packages+=(npm)
if [ ${#node_packages[@]} -gt 0 ]; then
  echo "Installing: ${node_packages[*]}"
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${node_packages[@]}"
fi
validator_version=2.0.0-dev.3.10
validator_dir="$root/.tools/gltf-validator"
if ! grep -qs "\"version\": \"$validator_version\"" "$validator_dir/node_modules/gltf-validator/package.json"; then
  echo "Installing gltf-validator $validator_version"
  # npm trusts only Node's own list of certificate authorities; the system's
  # list is added, so that an authority this machine trusts (a proxy's, say)
  # is trusted by npm too.
  if [ -z "${NODE_EXTRA_CA_CERTS:-}" ] && [ -r /etc/ssl/certs/ca-certificates.crt ]; then
    export NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt
  fi
  npm install --prefix "$validator_dir" --no-audit --no-fund --no-save --no-package-lock \
    "gltf-validator@$validator_version"
fi
