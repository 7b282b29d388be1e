#!/bin/sh
# mkpatch [--sign KEYFILE] SOURCE_DIR ARCHIVE
# mkpatch --make-key PRIVATE_FILE PUBLIC_FILE
#
# Builds a self-extracting patch archive: Info-ZIP's unzipsfx stub followed by
# a zip of everything in SOURCE_DIR (which must hold "VELTPat.inf"), with the
# zip's offsets adjusted for the stub. Run as "ARCHIVE -o -d DIR" it unpacks
# all its files into DIR, overwriting without asking.
#
# --sign writes ARCHIVE.SIG beside it, the archive's signature with the
# private key in KEYFILE; --make-key makes such a key pair (veltkey does both).
set -eu
# Nothing made here is writable by others, whatever the umask.
umask "$(printf '%04o' $(( $(umask) | 022 )))"

usage() {
    echo "usage: mkpatch [--sign KEYFILE] SOURCE_DIR ARCHIVE" >&2
    echo "       mkpatch --make-key PRIVATE_FILE PUBLIC_FILE" >&2
    exit 2
}

veltkey=$(dirname -- "$0")/veltkey
key_file=
if [ $# -ge 1 ] && [ "$1" = "--make-key" ]; then
    [ $# -eq 3 ] || usage
    exec "$veltkey" make "$2" "$3"
fi
if [ $# -ge 1 ] && [ "$1" = "--sign" ]; then
    [ $# -ge 2 ] || usage
    key_file=$2
    shift 2
    [ -r "$key_file" ] || { echo "mkpatch: cannot read $key_file" >&2; exit 1; }
fi

[ $# -eq 2 ] || usage
case "$1" in -*) usage ;; esac
source_dir=$1
archive=$2

if [ ! -d "$source_dir" ]; then
    echo "mkpatch: $source_dir is not a directory" >&2
    exit 1
fi
# The instruction file's name is compared without regard to case.
if ! ls -A "$source_dir" | grep -qix 'veltpat\.inf'; then
    echo "mkpatch: $source_dir holds no VELTPat.inf" >&2
    exit 1
fi
stub=$(command -v unzipsfx || true)
if [ -z "$stub" ] || ! command -v zip >/dev/null; then
    echo "mkpatch: needs unzipsfx and zip (Debian package unzip and zip)" >&2
    exit 1
fi

archive_dir=$(dirname -- "$archive")
mkdir -p -- "$archive_dir"
archive_dir=$(cd -- "$archive_dir" && pwd)
work=$(mktemp -d "$archive_dir/.mkpatch.XXXXXX")
trap 'rm -rf -- "$work"' EXIT INT TERM

# Names are stored relative to the source directory, so that the archive
# unpacks into the directory it is given; no extra attributes (-X).
(cd -- "$source_dir" && zip -q -r -X "$work/patch.zip" .)
cat -- "$stub" "$work/patch.zip" > "$work/patch.exe"
zip -q -A "$work/patch.exe"
chmod 755 "$work/patch.exe"
mv -f -- "$work/patch.exe" "$archive"
if [ -n "$key_file" ]; then
    "$veltkey" sign "$key_file" "$archive"
fi
