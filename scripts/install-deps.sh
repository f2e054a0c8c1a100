#!/usr/bin/env bash
# Installs every Debian package that building, testing and running PIK need,
# on a fresh Debian 12 machine. Safe to run again. Needs root (or sudo).
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# Linux build, tests, benchmarks and the terminal front end; Clang with
# libFuzzer for the fuzz targets, clang-format and clang-tidy for the house
# style, gcovr for the coverage report.
LINUX_PKGS=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev
  libbenchmark-dev libsqlite3-dev sqlite3 libncurses-dev libicu-dev tmux
  unixodbc unixodbc-dev odbc-postgresql libsqliteodbc postgresql libpq-dev
  clang libclang-rt-14-dev clang-format clang-tidy gcovr groff-base)
# The Windows component library: cross compilers, type-library compiler,
# Wine to register and run it, an X server for its dialog (and ImageMagick
# to take screenshots of it), fallback fonts that the test prefix links to
# the dialog's font (CJK; Arabic, Hebrew and symbols), ODBC for
# data; NSIS, wixl and zip for the release (scripts/release-windows.sh).
WIN_PKGS=(mingw-w64 mingw-w64-tools libwine-dev wine wine64 wine32:i386 xvfb imagemagick
  fonts-droid-fallback fonts-dejavu-core
  unixodbc libsqliteodbc libsqliteodbc:i386 libodbc2:i386 libodbcinst2:i386
  nsis wixl msitools zip)

want=("${LINUX_PKGS[@]}")
if [ "${PIK_NO_WINDOWS:-0}" != "1" ]; then want+=("${WIN_PKGS[@]}"); fi

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then exit 0; fi

if [ "${PIK_NO_WINDOWS:-0}" != "1" ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
# The ODBC tests start a throwaway PostgreSQL server of their own: the
# package's default cluster (a server on port 5432) is not made.
if [[ " ${missing[*]} " == *" postgresql "* ]] && [ ! -d /etc/postgresql ]; then
  $SUDO mkdir -p /etc/postgresql-common/createcluster.d
  echo "create_main_cluster = false" |
    $SUDO tee /etc/postgresql-common/createcluster.d/pik-no-main-cluster.conf >/dev/null
fi
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
