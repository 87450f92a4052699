#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build and test Sorvane Voravovi.
# Only packages that are not installed yet are fetched; nothing ever prompts.
set -euo pipefail

packages=(
  g++ clang libclang-rt-14-dev cmake ninja-build pkg-config
  qt6-base-dev libc-ares-dev libssl-dev libsqlite3-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  dovecot-core dovecot-pop3d python3-aiosmtpd rbldnsd
  openssl ca-certificates
  desktop-file-utils appstream
  qtkeychain-qt6-dev gnome-keyring dbus-daemon dbus-bin
)

missing=()
for pkg in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  if [[ "$status" != "install ok installed" ]]; then
    missing+=("$pkg")
  fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

echo "deps.sh: installing ${missing[*]}" >&2

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
  else
    echo "deps.sh: not root and sudo is not available; install these packages: ${missing[*]}" >&2
    exit 1
  fi
fi

apt_env=(env DEBIAN_FRONTEND=noninteractive NEEDRESTART_MODE=a)
"${as_root[@]}" "${apt_env[@]}" apt-get update </dev/null
"${as_root[@]}" "${apt_env[@]}" apt-get install -y --no-install-recommends \
  -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold \
  "${missing[@]}" </dev/null
