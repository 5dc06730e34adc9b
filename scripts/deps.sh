#!/bin/sh
# Installs the Debian packages a job needs. Usage: scripts/deps.sh run|test|bench|grass
# As root it installs them with apt-get; otherwise it prints the one command
# that would, and fails, so that nothing half-configured is built.
set -e
BUILD="cmake g++ ninja-build pkg-config qt6-base-dev qt6-svg-dev libqt6svg6 libeigen3-dev libgdal-dev libgtest-dev libgmock-dev pybind11-dev python3-dev python3-numpy fonts-urw-base35 fonts-liberation2 fonts-dejavu-core"
TEST="$BUILD gdal-bin python3-gdal grass-core qgis python3-qgis qgis-providers locales ghostscript librsvg2-bin libxml2-utils poppler-utils r-base-core xvfb xauth xdotool imagemagick clang-14 libclang-rt-14-dev python3-pytest python3-scipy python3-matplotlib python3-pyqt5"
BENCH="$BUILD libbenchmark-dev r-base-core r-cran-fastcluster python3-scipy python3-fastcluster gdal-bin python3-gdal grass-core"
GRASS="grass-core"
case "${1:-run}" in
  run) PKGS="$BUILD" ;;
  test) PKGS="$TEST" ;;
  bench) PKGS="$BENCH libbenchmark-dev" ;;
  grass) PKGS="$GRASS" ;;
  *) echo "usage: $0 run|test|bench|grass" >&2; exit 2 ;;
esac
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
count=$(echo $missing | wc -w)
if [ "$(id -u)" = 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  # Another apt (an unattended upgrade, a second terminal) holds the package
  # locks for minutes at a time: wait for them rather than fail. dpkg's lock
  # has a timeout option; the package lists' lock has none, so the update is
  # retried while it reports a held lock.
  timeout=${SIGARBOR_APT_LOCK_TIMEOUT:-900}
  echo "sigarbor: installing $count Debian package(s):$missing" >&2
  waited=0
  until errors=$(apt-get update -qq 2>&1 >/dev/null); do
    case "$errors" in *"Could not get lock"*) ;; *) break ;; esac
    [ "$waited" -ge "$timeout" ] && break
    [ "$waited" = 0 ] && echo "sigarbor: waiting for another apt to finish..." >&2
    sleep 5; waited=$((waited + 5))
  done
  apt-get -o DPkg::Lock::Timeout="$timeout" install -y -qq --no-install-recommends $missing >/dev/null
else
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install -y$missing" >&2
  exit 1
fi
