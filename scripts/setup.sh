#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Runs apt-get only when something is missing, and then names what it
# installed. A package manager that is busy (another apt-get, an unattended
# upgrade) holds its lock: apt-get waits up to 10 minutes for it instead of
# failing at once, and a lock error is retried for as long.
# (SETUP_LOCK_WAIT and SETUP_LOCK_PAUSE change the 600 s wait and the 10 s
# between retries; the tests use them.)
set -euo pipefail
packages=(cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev tetgen gnuplot-nox
          python3 python3-meshio gmsh clang libclang-rt-14-dev
          libopenmpi-dev openmpi-bin libmetis-dev)
lock_wait=${SETUP_LOCK_WAIT:-600}   # seconds
pause=${SETUP_LOCK_PAUSE:-10}

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# apt-get with the lock wait; a run that still fails on a lock is retried
# until lock_wait seconds have passed.
apt_get() {
  local start=$SECONDS log
  log=$(mktemp)
  while true; do
    if $sudo apt-get -o DPkg::Lock::Timeout=$lock_wait "$@" 2>"$log"; then
      rm -f "$log"
      return 0
    fi
    if ! grep -qi "lock" "$log" || [ $((SECONDS - start)) -ge $lock_wait ]; then
      cat "$log" >&2
      rm -f "$log"
      return 1
    fi
    echo "The package manager is busy; waiting for its lock..."
    sleep "$pause"
  done
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  apt_get update -q
  apt_get install -y -q --no-install-recommends "${missing[@]}"
  for p in "${missing[@]}"; do
    echo "Installed: $p $(dpkg-query -W -f='${Version}' "$p")"
  done
fi
