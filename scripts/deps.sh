#!/bin/sh
# Installs the Debian packages a job needs. Usage: scripts/deps.sh run|test|bench|grass
# As root it installs them with apt-get; otherwise it prints the one command
# that would, and fails, so that nothing half-configured is built.
set -e
BUILD="cmake g++ ninja-build pkg-config qt6-base-dev qt6-svg-dev libqt6svg6 libeigen3-dev libgtest-dev libgmock-dev fonts-urw-base35 fonts-liberation2 fonts-dejavu-core"
TEST="$BUILD locales ghostscript librsvg2-bin libxml2-utils poppler-utils r-base-core xvfb xauth xdotool imagemagick clang-14 libclang-rt-14-dev"
BENCH="$BUILD libbenchmark-dev r-base-core r-cran-fastcluster python3-scipy python3-fastcluster"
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
if [ "$(id -u)" = 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null || true
  apt-get install -y -qq --no-install-recommends $missing >/dev/null
else
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install -y$missing" >&2
  exit 1
fi
