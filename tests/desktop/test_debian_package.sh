#!/usr/bin/env bash
# The Debian package: built by CPack from the build folder (with a loose umask, whose
# folders must still come out 0755), examined with dpkg-deb and lintian (no error, no
# warning; the notes it prints are listed), then installed with apt into this machine,
# run from its installed path, and removed with apt, leaving none of its files behind.
# The machine's own state is restored on every exit. Needs root (CI runs as root) for
# apt; without it, or with Vellumin already installed, the apt part is skipped (77).
# usage: test_debian_package.sh <build folder> <version>
source "$(dirname "$0")/install_common.sh"
BUILD=$(cd "$1" && pwd)
VERSION=$2
WORK=$(mktemp -d /tmp/vellumin-package-XXXXXX)
INSTALLED_HERE=""
cleanup() {
  # Whatever failed, the machine gets back what it had.
  if [ -n "$INSTALLED_HERE" ] && dpkg-query -W -f='${Status}' vellumin 2>/dev/null | grep -q "ok installed"; then
    apt-get remove --purge -y -o DPkg::Lock::Timeout=300 vellumin >/dev/null 2>&1 || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
SKIP=77

# [SECTION] Build
(umask 002; cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$WORK/package" >"$WORK/cpack.log" 2>&1) ||
  { cat "$WORK/cpack.log" >&2; fail "cpack could not build the package"; }
DEB=$WORK/package/vellumin_${VERSION}_$(dpkg --print-architecture).deb
[ -f "$DEB" ] || fail "no $(basename "$DEB") from cpack: $(ls "$WORK/package")"

# [SECTION] Examine
dpkg-deb -I "$DEB" >"$WORK/info" || fail "dpkg-deb -I cannot read the package"
sed 's/^/  /' "$WORK/info"
field() { dpkg-deb -f "$DEB" "$1"; }
[ "$(field Package)" = vellumin ] || fail "package name '$(field Package)'"
[ "$(field Version)" = "$VERSION" ] || fail "package version '$(field Version)'"
[ "$(field Section)" = graphics ] || fail "section '$(field Section)'"
# Dependencies come from the libraries the programs link (dpkg-shlibdeps), plus the font.
for dependency in fonts-roboto-unhinted libc6 libqt6widgets6 libglut3.12 libglew2.2 libgl1 libegl1 libjpeg62-turbo \
  libpng16-16 liblzma5 libxi6; do
  field Depends | tr ',' '\n' | grep -q "^ *$dependency\b" || fail "Depends lacks $dependency: $(field Depends)"
done
dpkg-deb -c "$DEB" >"$WORK/contents" || fail "dpkg-deb -c"
# Everything under /usr, as installed from /usr/bin, and every path the layout needs.
! awk '{print $6}' "$WORK/contents" | grep -v '^\./usr/' | grep -v '^\./$' || fail "files outside /usr"
for file in $(expected_files); do grep -q " \./usr/$file\( \|$\)" "$WORK/contents" || fail "the package lacks /usr/$file"; done
! grep -v '^drwxr-xr-x root/root ' "$WORK/contents" | grep '^d' || fail "folders not 0755 root/root"
grep -q "\./usr/share/vellumin/Roboto-Regular.ttf -> \.\./fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf$" \
  "$WORK/contents" || fail "the font is not linked relatively to Debian's Roboto"
lintian --fail-on error,warning "$DEB" >"$WORK/lintian" 2>&1 || { cat "$WORK/lintian" >&2; fail "lintian found errors or warnings"; }
lintian -I --pedantic "$DEB" 2>/dev/null | sed 's/^/  lintian note: /' || true

# [SECTION] Install and remove with apt, on this machine
if [ "$(id -u)" -ne 0 ]; then echo "SKIPPED: installing with apt needs root"; exit $SKIP; fi
# One package test at a time on a machine: two would install and remove the same package.
exec 9>/tmp/vellumin-package-test.lock
flock -w 600 9 || fail "another package test holds the lock"
if dpkg-query -W -f='${Status}' vellumin 2>/dev/null | grep -q "ok installed"; then
  echo "SKIPPED: vellumin is already installed here; remove it (apt remove vellumin) to run the apt part"
  exit $SKIP
fi
for path in /usr/bin/vellumin /usr/bin/vellumin-cli /usr/share/vellumin; do
  [ ! -e "$path" ] || { echo "SKIPPED: $path exists outside the package manager"; exit $SKIP; }
done
INSTALLED_HERE=yes
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=300 "$DEB" \
  >"$WORK/apt-install.log" 2>&1 || { cat "$WORK/apt-install.log" >&2; fail "apt-get install of the package failed"; }
dpkg-query -W -f='${Status} ${Version}' vellumin | grep -qx "install ok installed $VERSION" || fail "dpkg does not list it installed"
[ "$(command -v vellumin)" = /usr/bin/vellumin ] || fail "vellumin is not found on PATH at /usr/bin"
[ "$(env -u DISPLAY /usr/bin/vellumin --version)" = "Vellumin Free $VERSION" ] || fail "/usr/bin/vellumin --version"
[ "$(/usr/bin/vellumin-cli --version)" = "vellumin-cli (Vellumin Free) $VERSION" ] || fail "/usr/bin/vellumin-cli --version"
[ -f /usr/share/vellumin/Roboto-Regular.ttf ] || fail "the installed font link does not reach the font"
# The desktop's triggers ran: the document type is in the system's MIME database.
[ -f /usr/share/mime/application/x-vellumin-art.xml ] || fail "the MIME database was not updated on install"

DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -o DPkg::Lock::Timeout=300 vellumin \
  >"$WORK/apt-remove.log" 2>&1 || { cat "$WORK/apt-remove.log" >&2; fail "apt-get remove failed"; }
INSTALLED_HERE=""
! dpkg-query -W -f='${Status}' vellumin 2>/dev/null | grep -q installed || fail "dpkg still lists it after removal"
# Every file and link it brought is gone, and the folders only it had.
left=$(awk '$1 !~ /^d/ {print substr($6, 2)}' "$WORK/contents" | while read -r path; do
  { [ -e "$path" ] || [ -L "$path" ]; } && echo "$path"; done || true)
for folder in /usr/share/vellumin /usr/share/doc/vellumin; do [ ! -e "$folder" ] || left="$left $folder"; done
[ -z "$left" ] || fail "left behind after removal:$left"
[ ! -e /usr/share/mime/application/x-vellumin-art.xml ] || fail "the MIME database still has the type after removal"
echo "PASS"
