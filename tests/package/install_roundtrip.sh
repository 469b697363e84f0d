#!/usr/bin/env bash
# The Octave package end to end, as a user installs it: build the tarball,
# `pkg install -local` it into an empty HOME, load it in a fresh Octave,
# factor and solve a small system, then `pkg uninstall` it and check that
# nothing of it is left.
# usage: install_roundtrip.sh BUILD_DIR VERSION OCTAVE_CLI
set -euo pipefail
build=$1 version=$2 octave=$3
tarball="$build/korvane-$version.tar.gz"
unset MAKEFLAGS MFLAGS

cmake --build "$build" --target octave_package >/dev/null
test -f "$tarball"

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
run() { HOME="$home" "$octave" --no-gui --norc --no-history --quiet --eval "$1"; }

# pkg builds with as many jobs as OMP_NUM_THREADS allows
OMP_NUM_THREADS=$(env -u OMP_NUM_THREADS nproc) run "pkg install -local '$tarball'" >"$home/install.log" 2>&1 || { cat "$home/install.log"; exit 1; }

run "
pkg load korvane;
l = pkg('list', 'korvane');
assert(numel(l) == 1 && strcmp(l{1}.version, '$version'), 'pkg list does not show korvane $version');
names = {'DSPDkorvaneinit', 'DSYMkorvaneinit', 'DGNLkorvaneinit', 'DSPDkorvanefactor', ...
         'DSPDkorvanesolver', 'DSPDkorvanesol', 'DSPDkorvanedelete'};
for k = 1:numel(names)
  assert(exist(names{k}) == 3, '%s is not a loaded module', names{k});
  assert(strncmp(which(names{k}), l{1}.dir, numel(l{1}.dir)), '%s is not the installed one', names{k});
  h = evalc(['help ' names{k}]);
  assert(! isempty(strfind(h, upper(names{k}))), 'help %s has no text', names{k});
end
A = gallery('poisson', 20);
n = size(A, 1);
b = A * ones(n, 1);
options = DSPDkorvaneinit(A, struct('droptol', [], 'condest', []));
[PREC, options] = DSPDkorvanefactor(A, options);
[x, options] = DSPDkorvanesolver(A, PREC, options, b, zeros(n, 1));
y = DSPDkorvanesol(PREC, b);
DSPDkorvanedelete(PREC);
rel = norm(b - A * x) / norm(b);
assert(rel <= 1e4 * sqrt(eps), 'relative residual %g', rel);
assert(all(isfinite(y)) && y' * b > 0);
printf('installed package: %d levels, %d products, relative residual %.1e\n', numel(PREC), options.niter, rel);
"

run "pkg uninstall -local korvane; assert(isempty(pkg('list')), 'korvane is still listed')"
left=$(find "$home" -iname '*korvane*' -print)
if [ -n "$left" ]; then echo "left behind after pkg uninstall:"; echo "$left"; exit 1; fi
echo "package korvane $version: installed, used and uninstalled"
