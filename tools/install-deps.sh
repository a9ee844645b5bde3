#!/usr/bin/env bash
# Installs the Debian packages given that are missing: as root with apt-get,
# otherwise prints the exact command to run and fails.
set -eu
missing=()
for pkg in "$@"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

need_i386=no
for pkg in "${missing[@]}"; do
  case "$pkg" in *:i386) need_i386=yes ;; esac
done
steps=()
if [ $need_i386 = yes ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  steps+=("dpkg --add-architecture i386")
fi
steps+=("apt-get update" "apt-get install -y --no-install-recommends ${missing[*]}")

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  printf 'Run as root:\n' >&2
  for s in "${steps[@]}"; do printf '  sudo %s\n' "$s" >&2; done
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
for s in "${steps[@]}"; do
  $s
done
