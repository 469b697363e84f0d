#!/usr/bin/env bash
# The version of the CMake project is the one the texts give: the README's
# install lines and the newest release of NEWS.
# usage: version_in_texts.sh SOURCE_DIR VERSION
set -euo pipefail
src=$1 version=$2
status=0
grep -q "korvane-$version.tar.gz" "$src/README.md" || { echo "README: no install line for korvane-$version.tar.gz"; status=1; }
stale=$(grep -o 'korvane-[0-9][0-9.]*[0-9][.]tar[.]gz' "$src/README.md" | grep -v -F "korvane-$version.tar.gz" || true)
[ -z "$stale" ] || { echo "README names other versions: $stale"; status=1; }
newest=$(grep -m1 -E '^korvane [0-9]+[.][0-9]+[.][0-9]+$' "$src/NEWS" || true)
[ "$newest" = "korvane $version" ] || { echo "NEWS: newest release is '$newest', not korvane $version"; status=1; }
exit $status
