#!/usr/bin/env bash
# `cmake --install` into a staging root: the programs in bin/, the resources in
# share/vellumin/, the launcher, icon, document type, AppStream description and manual
# pages where a Linux desktop looks, each accepted by the desktop's own checking tool;
# the installed programs answer --help and --version without a display.
# usage: test_install_layout.sh <build folder> <version>
source "$(dirname "$0")/install_common.sh"
BUILD=$1
VERSION=$2
WORK=$(mktemp -d /tmp/vellumin-install-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
umask 022  # a usual umask: the modes below are the ones install sets
ROOT=$WORK/root
install_into "$BUILD" "$ROOT"
PREFIX=$ROOT/usr

# [SECTION] Layout
for file in $(expected_files); do
  [ -e "$PREFIX/$file" ] || fail "missing after install: $file"
done
[ "$(ls "$PREFIX/bin")" = "$(printf 'vellumin\nvellumin-cli')" ] || fail "bin/ holds more than the two programs: $(ls "$PREFIX/bin")"
[ "$(ls "$PREFIX")" = "$(printf 'bin\nshare')" ] || fail "the prefix holds more than bin/ and share/: $(ls "$PREFIX")"
[ ! -e "$PREFIX/share/vellumin/qrc" ] || fail "the Qt bundle's inputs were installed beside it"
for program in vellumin vellumin-cli; do
  [ "$(stat -c %a "$PREFIX/bin/$program")" = 755 ] || fail "bin/$program is not mode 755"
done
bad_modes=$(find "$PREFIX" \( -type d ! -perm 755 \) -o \( -type f ! -path "*/bin/*" ! -perm 644 \))
[ -z "$bad_modes" ] || fail "folders not 755 or files not 644: $bad_modes"
# The interface font is Debian's own Roboto, linked.
font=$PREFIX/share/vellumin/Roboto-Regular.ttf
[ -L "$font" ] || fail "the font is not a link to the system's Roboto"
[ "$(head -c 4 "$font" | od -An -tx1 | tr -d ' ')" = 00010000 ] || fail "the font link does not reach a TrueType font"
# Icons: each PNG the size its folder names, with transparency; the SVG well formed.
for size in $ICON_SIZES; do
  png=$PREFIX/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png
  [ "$(identify -format '%wx%h %A' "$png")" = "${size}x${size} True" ] ||
    fail "icon ${size}x${size} is $(identify -format '%wx%h alpha %A' "$png")"
done
xmllint --noout "$PREFIX/share/icons/hicolor/scalable/apps/$APP_ID.svg" || fail "the SVG icon is not well-formed XML"

# [SECTION] The desktop's own checks
desktop-file-validate "$PREFIX/share/applications/$APP_ID.desktop" || fail "desktop-file-validate refused the launcher"
grep -qx "MimeType=$MIME_TYPE;" "$PREFIX/share/applications/$APP_ID.desktop" || fail "the launcher does not claim $MIME_TYPE"
grep -qx "Categories=Graphics;2DGraphics;VectorGraphics;" "$PREFIX/share/applications/$APP_ID.desktop" ||
  fail "the launcher's categories"
appstreamcli validate --no-net "$PREFIX/share/metainfo/$APP_ID.metainfo.xml" || fail "appstreamcli refused the metainfo"
grep -q "<release version=\"$VERSION\"" "$PREFIX/share/metainfo/$APP_ID.metainfo.xml" ||
  fail "the metainfo does not name release $VERSION"
xmllint --noout "$PREFIX/share/mime/packages/vellumin.xml" || fail "xmllint refused the MIME XML"
XDG_DATA_DIRS=$PREFIX/share update-mime-database "$PREFIX/share/mime" 2>"$WORK/mime.err" || fail "update-mime-database failed"
[ ! -s "$WORK/mime.err" ] || { cat "$WORK/mime.err" >&2; fail "update-mime-database complained"; }
[ -f "$PREFIX/share/mime/application/x-vellumin-art.xml" ] || fail "no $MIME_TYPE in the built MIME database"
for page in vellumin vellumin-cli; do
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$PREFIX/share/man/man1/$page.1.gz" >"$WORK/$page.txt" 2>"$WORK/man.err" ||
    fail "man cannot show $page(1)"
  [ ! -s "$WORK/man.err" ] || { cat "$WORK/man.err" >&2; fail "$page(1) has formatting warnings"; }
  grep -q "EXIT STATUS" "$WORK/$page.txt" || fail "$page(1) does not document its exit codes"
done

# [SECTION] The installed programs' command lines, with no display
run() { env -u DISPLAY -u WAYLAND_DISPLAY "$@" >"$WORK/out" 2>"$WORK/err"; }
run "$PREFIX/bin/vellumin" --version || fail "vellumin --version failed"
[ "$(cat "$WORK/out")" = "Vellumin Free $VERSION" ] || fail "vellumin --version says '$(cat "$WORK/out")'"
run "$PREFIX/bin/vellumin" --help || fail "vellumin --help failed"
head -n 1 "$WORK/out" | grep -q "^Usage: vellumin" || fail "vellumin --help: $(head -n 3 "$WORK/out")"
set +e; run "$PREFIX/bin/vellumin" --no-such-option; code=$?; set -e
[ "$code" -eq 2 ] || fail "an unknown option gave exit code $code"
grep -q "unknown option '--no-such-option'" "$WORK/err" || fail "an unknown option said: $(cat "$WORK/err")"
run "$PREFIX/bin/vellumin-cli" --help || fail "vellumin-cli --help failed"
for line in "info FILE" "convert IN OUT --format 0|1" "Exit status:" "0  success" "2  the command line"; do
  grep -qF "$line" "$WORK/out" || fail "vellumin-cli --help lacks '$line'"
done
run "$PREFIX/bin/vellumin-cli" --version || fail "vellumin-cli --version failed"
[ "$(cat "$WORK/out")" = "vellumin-cli (Vellumin Free) $VERSION" ] || fail "vellumin-cli --version says '$(cat "$WORK/out")'"
echo "PASS"
