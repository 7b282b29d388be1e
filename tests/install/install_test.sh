#!/usr/bin/env bash
# install_test.sh BUILD_DIR [deb]
# Without "deb": installs the build into a temporary prefix, runs the
# installed utility and a tool there, validates the desktop entry and checks
# the icons. With "deb": builds the Debian package into a temporary
# directory and checks its contents and dependencies.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "${2:-}" = deb ]; then
  cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack -G DEB"; }
  deb=$(ls "$work"/out/veltpat_*.deb)
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  # The libraries the programs link, by their packages.
  for p in libqt6widgets6 libcurl4 libsqlite3-0 libsodium23 libxcb1 libc6; do
    [[ ",$depends" == *", $p "* || ",$depends" == *",$p "* || ",$depends" == *", $p" ]] ||
      fail "Depends lacks $p"
  done
  contents=$(dpkg-deb -c "$deb")
  for f in ./usr/bin/veltpat ./usr/lib/veltpat/VELTPat.exe ./usr/lib/veltpat/libwininet.so \
           ./usr/share/applications/veltpat.desktop ./usr/share/icons/hicolor/48x48/apps/veltpat.png; do
    grep -q " $f\( \|$\)" <<<"$contents" || fail "package lacks $f"
  done
  dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/veltpat.desktop | grep -qx 'Exec="/usr/bin/veltpat"' ||
    fail "the packaged desktop entry does not start /usr/bin/veltpat"
  exit 0
fi

prefix="$work/prefix with blank"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }

# The installed utility, on a product that is not there: a fresh root, no
# display, its message box written to a file, at a hundred times the speed.
root="$work/root"
mkdir -p "$root/drive_c"
(cd "$root/drive_c" &&
  VELTPAT_ROOT="$root" VELTPAT_TIME_SCALE=100 DISPLAY= QT_QPA_PLATFORM=offscreen \
  VELTPAT_MESSAGEBOX_LOG="$work/boxes" timeout 120 "$prefix/bin/veltpat" '/i:C:\NOPE\') ||
  fail "the installed utility ended with $?"
grep -q "Das angegebene Produkt konnte nicht gefunden werden." "$work/boxes" ||
  fail "the installed utility did not report the missing product: $(cat "$work/boxes" 2>/dev/null)"

# An installed tool, with the default settings its root was made with.
out=$(VELTPAT_ROOT="$root" "$prefix/bin/veltreg" query 'HKLM\SOFTWARE\KestroWorks\VELTPatch' /v UpdateServer)
grep -q "UpdateServer    REG_SZ    " <<<"$out" || fail "veltreg query: $out"

entry="$prefix/share/applications/veltpat.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate"
grep -qx "Exec=\"$prefix/bin/veltpat\"" "$entry" || fail "the desktop entry does not start $prefix/bin/veltpat"
grep -qx "Icon=veltpat" "$entry" || fail "the desktop entry names another icon"

# Each icon is a PNG of its directory's size (the IHDR width and height).
for size in 16 22 24 32 48 64 128 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/veltpat.png"
  [ -f "$png" ] || fail "missing $png"
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is not a PNG"
  read -r w h < <(od -An -j16 -N8 -tu1 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "$png is ${w}x$h"
done
echo "installed, ran and validated in $prefix"
