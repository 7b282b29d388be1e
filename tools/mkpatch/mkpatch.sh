#!/bin/sh
# mkpatch [--sign KEYFILE] [--delta OLD_DIR] SOURCE_DIR ARCHIVE
# mkpatch --make-key PRIVATE_FILE PUBLIC_FILE
#
# Builds a self-extracting patch archive: Info-ZIP's unzipsfx stub followed by
# a zip of everything in SOURCE_DIR (which must hold "VELTPat.inf"), with the
# zip's offsets adjusted for the stub. Run as "ARCHIVE -o -d DIR" it unpacks
# all its files into DIR, overwriting without asking.
#
# --delta also builds, beside ARCHIVE, its delta archive for installs at the
# previous level: ARCHIVE's name with ".DLT" for its extension, the same kind
# of archive, where each file that has an old version in OLD_DIR is a patch
# from that version (veltdelta makes them).
#
# --sign writes ARCHIVE.SIG beside it (and the delta archive's), the
# archive's signature with the private key in KEYFILE; --make-key makes such
# a key pair (veltkey does both).
set -eu
# Nothing made here is writable by others, whatever the umask.
umask "$(printf '%04o' $(( $(umask) | 022 )))"

usage_lines="usage: mkpatch [--sign KEYFILE] [--delta OLD_DIR] SOURCE_DIR ARCHIVE
       mkpatch --make-key PRIVATE_FILE PUBLIC_FILE"

# usage PROBLEM: the problem and the usage on stderr, status 2.
usage() {
    printf 'mkpatch: %s\n%s\nTry '"'"'mkpatch --help'"'"' for more information.\n' "$1" "$usage_lines" >&2
    exit 2
}

# file_error FILE: the file and why it cannot be used.
file_error() {
    if [ ! -e "$1" ]; then
        echo "mkpatch: $1: No such file or directory" >&2
    elif [ ! -r "$1" ]; then
        echo "mkpatch: $1: Permission denied" >&2
    else
        echo "mkpatch: $1: Not a directory" >&2
    fi
    exit 1
}

case "${1:-}" in
--help)
    cat <<EOF
$usage_lines
Builds a self-extracting patch archive from SOURCE_DIR, which must hold
VELTPat.inf and the files it lists. Run as "ARCHIVE -o -d DIR" the archive
unpacks everything into DIR without asking, as the updater does.

  --sign KEYFILE   also write ARCHIVE.SIG with the private key in KEYFILE
  --delta OLD_DIR  also write the delta archive (ARCHIVE's name with .DLT)
                   for installs at the previous level, whose files OLD_DIR
                   holds as those players have them: files that have an old
                   version there travel as binary patches from it
  --make-key PRIVATE_FILE PUBLIC_FILE
                   make a key pair (the public key is the setting SigningKey)

Needs zip and unzipsfx (Debian packages zip and unzip).

Exit status: 0 done, 1 a file or program problem, 2 wrong usage.
EOF
    exit 0 ;;
--version)
    echo "mkpatch (VELTPat) @PROJECT_VERSION@"
    exit 0 ;;
esac

tools=$(dirname -- "$0")
veltkey=$tools/veltkey
key_file=
old_dir=
if [ $# -ge 1 ] && [ "$1" = "--make-key" ]; then
    [ $# -eq 3 ] || usage "--make-key needs PRIVATE_FILE and PUBLIC_FILE"
    exec "$veltkey" make "$2" "$3"
fi
while [ $# -ge 1 ]; do
    case "$1" in
    --sign)
        [ $# -ge 2 ] || usage "--sign needs KEYFILE"
        key_file=$2
        shift 2
        [ -r "$key_file" ] || file_error "$key_file"
        ;;
    --delta)
        [ $# -ge 2 ] || usage "--delta needs OLD_DIR"
        old_dir=$2
        shift 2
        [ -d "$old_dir" ] || file_error "$old_dir"
        ;;
    *) break ;;
    esac
done

case "${1:-}" in -*) usage "unrecognized option '$1'" ;; esac
[ $# -eq 2 ] || usage "needs SOURCE_DIR and ARCHIVE"
source_dir=$1
archive=$2

[ -d "$source_dir" ] || file_error "$source_dir"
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

# build DIR TARGET: the archive of everything in DIR, moved to TARGET whole.
# Names are stored relative to the directory, so that the archive unpacks
# into the directory it is given; no extra attributes (-X).
build() {
    rm -f -- "$work/patch.zip" "$work/patch.exe"
    (cd -- "$1" && zip -q -r -X "$work/patch.zip" .)
    cat -- "$stub" "$work/patch.zip" > "$work/patch.exe"
    zip -q -A "$work/patch.exe"
    chmod 755 "$work/patch.exe"
    mv -f -- "$work/patch.exe" "$2"
    if [ -n "$key_file" ]; then
        "$veltkey" sign "$key_file" "$2"
    fi
}

build "$source_dir" "$archive"
if [ -n "$old_dir" ]; then
    case "${archive##*/}" in
    *.*) delta=${archive%.*}.DLT ;;
    *) delta=$archive.DLT ;;
    esac
    mkdir -- "$work/delta"
    cp -R -- "$source_dir/." "$work/delta/"
    "$tools/veltdelta" "$old_dir" "$work/delta"
    build "$work/delta" "$delta"
fi
