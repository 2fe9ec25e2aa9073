#!/usr/bin/env bash
# scripts/fetch-corpus.sh [DIR]
# Collects the picture test corpus from installed Debian packages into DIR
# (default build/corpus): PngSuite and the invalid PNGs of the Go image test
# data (golang-1.19-src), its GIF test data, and a set of small flag PNGs
# (famfamfam-flag-png), and two JPEGs of the Go image test data for the
# platform JPEG reader. scripts/setup installs those packages.
# Exit: 0 done, 1 a package is missing.
set -euo pipefail
dest=${1:-build/corpus}
go=/usr/share/go-1.19/src/image
flags=/usr/share/flags/countries/16x11
missing=0
[ -d "$go/png/testdata/pngsuite" ] || { echo "fetch-corpus: golang-1.19-src is not installed (scripts/setup)" >&2; missing=1; }
[ -d "$flags" ] || flags=$(dirname "$(find /usr/share/flags -name '*.png' 2>/dev/null | head -n1)" 2>/dev/null || true)
[ -n "$flags" ] && [ -d "$flags" ] || { echo "fetch-corpus: famfamfam-flag-png is not installed (scripts/setup)" >&2; missing=1; }
[ $missing = 0 ] || exit 1
mkdir -p "$dest/pngsuite" "$dest/png-invalid" "$dest/gif" "$dest/flags"
cp -u "$go"/png/testdata/pngsuite/*.png "$dest/pngsuite/"
mkdir -p "$dest/png-other"
for f in "$go"/png/testdata/*.png; do
  case $(basename "$f") in
    invalid-*) cp -u "$f" "$dest/png-invalid/" ;;
    *) cp -u "$f" "$dest/png-other/" ;;
  esac
done
cp -u "$go"/testdata/*.png "$dest/png-other/"
mkdir -p "$dest/jpeg"
cp -u "$go"/testdata/video-001.jpeg "$go"/testdata/video-005.gray.jpeg "$dest/jpeg/"
cp -u "$go"/gif/testdata/*.gif "$dest/gif/" 2>/dev/null || true
cp -u "$go"/testdata/*.gif "$dest/gif/" 2>/dev/null || true
cp -u "$flags"/*.png "$dest/flags/"
