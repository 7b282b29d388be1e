#!/usr/bin/env bash
# install_test.sh BUILD_DIR WINDOW_WATCH [deb]
#
# Without "deb": installs the build into a temporary prefix; checks the
# command line of every installed program, the desktop entry and the icons;
# loads every library each program names (linked or loaded on first use);
# runs the installed utility on a product that is not there, and its wizard
# on an X server of its own with a fresh home, where no window but the
# wizard may show.
#
# With "deb": builds the Debian package, checks its contents and
# dependencies and runs lintian on it (no error or warning); then installs
# it with apt-get, runs every program of /usr/bin with --help, --version and
# a wrong option, opens each manual page, loads every library the programs
# name, watches the installed wizard for 10 s on a fresh home, and purges
# the package, which must leave nothing.
# The install and purge hold a lock, so that two runs on one machine do not
# install over each other.
set -euo pipefail
build=$1
watch=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
# shellcheck source=../support/xvfb.sh
. "$here/../support/xvfb.sh"
cleanup() {
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
wizard_title="Tolvane Software - Automatisches Produkt-Upgrade"

# check_options PROGRAM NAME WRONG_STATUS: --help, --version and a wrong option.
check_options() {
  local program=$1 name=$2 wrong=$3 status
  status=0; "$program" --help >"$work/out" 2>"$work/err" || status=$?
  [ "$status" = 0 ] || fail "$name --help: status $status"
  head -n1 "$work/out" | grep -q "^usage: $name" || fail "$name --help: $(head -n1 "$work/out")"
  [ ! -s "$work/err" ] || fail "$name --help wrote to stderr: $(cat "$work/err")"
  status=0; "$program" --version >"$work/out" 2>"$work/err" || status=$?
  [ "$status" = 0 ] || fail "$name --version: status $status"
  [ "$(cat "$work/out")" = "$name (VELTPat) $version" ] || fail "$name --version: $(cat "$work/out")"
  status=0; "$program" --no-such-option >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" = "$wrong" ] || fail "$name --no-such-option: status $status, not $wrong"
  [ ! -s "$work/out" ] || fail "$name --no-such-option wrote to stdout: $(cat "$work/out")"
  grep -q "^$name: unrecognized option '--no-such-option'" "$work/err" ||
    fail "$name --no-such-option: $(cat "$work/err")"
  grep -q "^usage: $name" "$work/err" || fail "$name --no-such-option shows no usage: $(cat "$work/err")"
}

# check_libraries DIR: every library a program of DIR names (linked, or
# loaded by name on first use: the names are in its strings) loads, a
# module of ours from DIR, the others through the system's search.
check_libraries() {
  local dir=$1 program names name
  for program in "$dir"/*; do
    [ -f "$program" ] && [ -x "$program" ] && head -c4 "$program" | grep -q ELF || continue
    names=$(strings -a "$program" | grep -E '^lib[A-Za-z0-9_+-]+\.so(\.[0-9]+)*$' | sort -u)
    for name in $names; do
      if [ -e "$dir/$name" ]; then name="$dir/$name"; fi
      /usr/bin/python3 -c 'import ctypes, sys; ctypes.CDLL(sys.argv[1])' "$name" 2>"$work/err" ||
        fail "$(basename "$program") names $name, which cannot be loaded: $(cat "$work/err")"
    done
  done
}

# start_xvfb: an X server of the test's own, DISPLAY set once it is ready.
start_xvfb() {
  xvfb_start "$work" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
}

# watch_wizard PROGRAM SECONDS [VARIABLE=VALUE...]: the wizard started as a
# new user starts it (an empty home, nothing but the display in the
# environment), and no other window for SECONDS.
watch_wizard() {
  local program=$1 seconds=$2
  shift 2
  local home
  home=$(mktemp -d "$work/home.XXXXXX")
  env -i HOME="$home" PATH=/usr/bin:/bin DISPLAY="$DISPLAY" LANG=C.UTF-8 "$@" \
    "$watch" "$seconds" "$wizard_title" "$program" >"$work/watch.log" 2>&1 ||
    fail "the wizard of $program on a fresh home: $(cat "$work/watch.log")"
  cat "$work/watch.log"
  [ -f "$home/.local/share/veltpat/registry.db" ] || fail "no root was made in the fresh home"
}

if [ "${3:-}" = deb ]; then
  cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack -G DEB"; }
  deb=$(ls "$work"/package/veltpat_*.deb)
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  echo "Recommends: $(dpkg-deb -f "$deb" Recommends)"
  # The libraries the programs link, by their packages, and the programs they run.
  for p in libqt6widgets6 libqt6gui6 libcurl4 libsqlite3-0 libsodium23 libxcb1 libc6 xdg-utils unzip; do
    [[ ",$depends," == *", $p "* || ",$depends," == *",$p "* || ",$depends," == *", $p,"* ]] ||
      fail "Depends lacks $p"
  done
  for p in zip iputils-ping; do
    [[ ", $(dpkg-deb -f "$deb" Recommends)," == *", $p,"* ]] || fail "Recommends lacks $p"
  done
  contents=$(dpkg-deb -c "$deb")
  for f in ./usr/bin/veltpat ./usr/libexec/veltpat/VELTPat.exe ./usr/share/applications/veltpat.desktop \
           ./usr/share/icons/hicolor/48x48/apps/veltpat.png ./usr/share/doc/veltpat/copyright \
           ./usr/share/doc/veltpat/changelog.gz; do
    grep -q " $f\( \|$\)" <<<"$contents" || fail "package lacks $f"
  done
  dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/veltpat.desktop | grep -qx 'Exec="/usr/bin/veltpat"' ||
    fail "the packaged desktop entry does not start /usr/bin/veltpat"

  # Every tag is shown; an error or a warning fails.
  lintian --display-info "$deb" 2>&1 | grep -v '^running with root privileges' | tee "$work/lintian.log" || true
  ! grep -q '^[EW]: ' "$work/lintian.log" || fail "lintian: $(grep '^[EW]: ' "$work/lintian.log")"

  [ "$(id -u)" = 0 ] || { echo "not root: the package is not installed"; exit 0; }
  exec 9>/tmp/veltpat-package-test.lock
  flock 9
  # Manual pages too where the image leaves them out of every package.
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=300 \
    -o 'DPkg::Options::=--path-include=/usr/share/man/man1/*' "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt-get install $deb"; }
  purged=
  purge() {
    [ -z "$purged" ] || return 0
    purged=1
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=300 veltpat >"$work/apt.log" 2>&1 ||
      { cat "$work/apt.log"; fail "apt-get purge veltpat"; }
  }
  trap 'purge; cleanup' EXIT

  commands=$(dpkg -L veltpat | grep '^/usr/bin/')
  [ -n "$commands" ] || fail "no command in /usr/bin"
  for command in $commands; do
    name=$(basename "$command")
    check_options "$command" "$name" 2
    MANPAGER=cat MANWIDTH=80 man "$name" >"$work/man" 2>"$work/man.err" || fail "man $name: $(cat "$work/man.err")"
    grep -q "^NAME" "$work/man" && grep -q "^ *$name - " "$work/man" || fail "man $name: $(head -5 "$work/man")"
  done
  echo "every program of /usr/bin answers --help, --version, a wrong option, and has its manual page"
  check_libraries /usr/libexec/veltpat

  start_xvfb
  watch_wizard /usr/bin/veltpat 10

  purge
  ! dpkg-query -W veltpat >/dev/null 2>&1 || fail "veltpat is still known to dpkg"
  while read -r line; do
    path=${line#* ./}
    path=/${path%% -> *}
    case "$path" in
      */) [[ "$path" == */veltpat/ ]] && [ -e "$path" ] && fail "left behind: $path" ;;
      *) [ -e "$path" ] || [ -L "$path" ] && fail "left behind: $path" ;;
    esac
  done < <(awk '{ $1=$2=$3=$4=$5=""; sub(/^ +/, ""); print }' <<<"$contents")
  echo "installed, ran and purged $deb"
  exit 0
fi

prefix="$work/prefix with blank"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
programs="$prefix/libexec/veltpat"

# Every command, and the programs the utility starts itself.
for command in "$prefix"/bin/*; do check_options "$command" "$(basename "$command")" 2; done
check_options "$programs/veltcmd" veltcmd 2
check_options "$programs/VELTFix.exe" VELTFix.exe 1   # its 2 means "no new utility"
check_options "$programs/velthelp" velthelp 2
# The help viewer without a display says so and ends with 1, as the utility does.
status=0; env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$programs/velthelp" "$programs/VELTPat.hlp" \
  2>"$work/err" || status=$?
[ "$status" = 1 ] && grep -q "cannot connect to the display" "$work/err" ||
  fail "velthelp without a display: status $status, $(cat "$work/err")"
# The utility's usage goes to the terminal without a window (no display needed).
status=0; env -u DISPLAY "$prefix/bin/veltpat" --help >"$work/out" 2>&1 || status=$?
[ "$status" = 0 ] && grep -q "registry.db" "$work/out" && grep -q "VELTPatch.log" "$work/out" &&
  grep -q "VELTPAT_ROOT" "$work/out" || fail "veltpat --help: status $status, $(cat "$work/out")"

check_libraries "$programs"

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

# The wizard on a real X server: the banner's ping loads its module at once,
# which at a hundred times the speed is well inside three seconds.
start_xvfb
watch_wizard "$prefix/bin/veltpat" 3 VELTPAT_TIME_SCALE=100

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
# Every command has its manual page.
for command in "$prefix"/bin/*; do
  [ -f "$prefix/share/man/man1/$(basename "$command").1.gz" ] || fail "no manual page for $(basename "$command")"
done
echo "installed, ran and validated in $prefix"
