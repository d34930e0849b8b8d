# Shared steps of the installation tests: a private work folder, the build installed
# into a staging root with `cmake --install`, and the files it must hold.
set -euo pipefail
APP_ID=com.tessavo.Vellumin
MIME_TYPE=application/x-vellumin-art
ICON_SIZES="16 22 24 32 48 64 128 256 512"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Installs the build folder $1 into $2/usr, as a user's `cmake --install` would.
install_into() {
  local build=$1 root=$2
  cmake --install "$build" --prefix "$root/usr" >"$root.install.log" 2>&1 ||
    { cat "$root.install.log" >&2; fail "cmake --install into $root/usr failed"; }
}

# Every file the installed program needs, relative to the prefix.
expected_files() {
  echo bin/vellumin
  echo bin/vellumin-cli
  echo share/vellumin/VelluminResources.rcc
  echo share/vellumin/Paper/01.jpg
  echo share/vellumin/Roboto-Regular.ttf
  echo share/applications/$APP_ID.desktop
  echo share/metainfo/$APP_ID.metainfo.xml
  echo share/mime/packages/vellumin.xml
  echo share/icons/hicolor/scalable/apps/$APP_ID.svg
  for size in $ICON_SIZES; do echo share/icons/hicolor/${size}x${size}/apps/$APP_ID.png; done
  echo share/man/man1/vellumin.1.gz
  echo share/man/man1/vellumin-cli.1.gz
  echo share/doc/vellumin/copyright
  echo share/doc/vellumin/changelog.gz
}
