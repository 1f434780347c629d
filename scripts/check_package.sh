#!/usr/bin/env bash
# Installs a build into a temporary prefix and packages it with cpack -G DEB,
# then checks what was installed, the package's file list and its control data,
# and runs lintian on the package: no error, no warning.
# Usage: scripts/check_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "check_package: $*" >&2; exit 1; }

files="bin/zevo bin/brisvane share/man/man1/zevo.1.gz share/man/man1/brisvane.1.gz
       share/doc/zevotron/README.md share/doc/zevotron/samples/sunset.ans
       share/doc/zevotron/samples/harbour.avt share/doc/zevotron/copyright
       share/doc/zevotron/changelog.gz share/lintian/overrides/zevotron
       share/thumbnailers/zevo.thumbnailer share/mime/packages/zevotron.xml"

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
for f in $files; do [ -f "$tmp/prefix/$f" ] || fail "cmake --install left out $f"; done
[ -x "$tmp/prefix/bin/brisvane" ] || fail "brisvane is not executable"
# Installed programs carry no symbols and no debugging information.
for prog in zevo brisvane; do
  sections=$(readelf -S -W "$tmp/prefix/bin/$prog")
  ! grep -Eq '\.(symtab|debug_)' <<<"$sections" || fail "installed $prog is not stripped"
done
# The tests play cards made of the build's player: the installed one is the same file.
cmp -s "$tmp/prefix/bin/brisvane" "$build/apps/brisvane" || fail "installed brisvane differs from the build's"
"$tmp/prefix/bin/brisvane" --make-card "$tmp/prefix/share/doc/zevotron/samples/sunset.ans" "$tmp/card" ||
  fail "the installed player makes no card"
[ -x "$tmp/card" ] || fail "the card is not executable"
for page in zevo brisvane; do
  out=$(gzip -dc "$tmp/prefix/share/man/man1/$page.1.gz" | LC_ALL=C groff -man -ww -z 2>&1) ||
    fail "groff failed on $page.1"
  [ -z "$out" ] || fail "groff warns on $page.1: $out"
done

(cd "$build" && cpack -G DEB -B "$tmp/deb" >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; fail "cpack failed"; }
deb=$(ls "$tmp"/deb/zevotron_*.deb)
contents=$(dpkg-deb -c "$deb")
for f in $files; do grep -q " \./usr/$f\$" <<<"$contents" || fail "the package lacks $f"; done
grep -q '^-rwxr-xr-x .*/usr/bin/brisvane$' <<<"$contents" || fail "brisvane in the package is not 0755"
dpkg-deb -x "$deb" "$tmp/unpacked"
cmp -s "$tmp/unpacked/usr/bin/brisvane" "$build/apps/brisvane" || fail "packaged brisvane differs from the build's"
control=$(dpkg-deb -f "$deb")
grep -q '^Package: zevotron$' <<<"$control" || fail "no package name: $control"
grep -Eq '^Depends: .*libc6 \(>= [0-9.]+\)' <<<"$control" || fail "Depends does not name libc6: $control"
grep -q '^Recommends: libsdl2-2.0-0' <<<"$control" || fail "SDL2 is not recommended: $control"
# zevo uses the system's libpng and zlib.
grep -Eq '^Depends: .*libpng16-16' <<<"$control" || fail "Depends does not name libpng: $control"
grep -Eq '^Depends: .*zlib1g' <<<"$control" || fail "Depends does not name zlib: $control"

# lintian: no error and no warning (informational tags and overridden ones,
# each with its reason in the package, are allowed).
command -v lintian >/dev/null || fail "lintian is not installed (scripts/deps.sh test)"
rc=0
lintian --tag-display-limit 0 "$deb" >"$tmp/lintian.log" 2>&1 || rc=$?
if [ "$rc" -gt 1 ]; then  # 1: tags found, told below; more: lintian itself failed
  cat "$tmp/lintian.log" >&2
  fail "lintian failed (status $rc)"
fi
if grep -Eq '^[EW]: ' "$tmp/lintian.log"; then
  cat "$tmp/lintian.log" >&2
  fail "lintian reports errors or warnings"
fi
echo "check_package: $(basename "$deb") ($(stat -c %s "$deb") bytes)"
dpkg-deb -I "$deb" | sed -n 's/^ \(Depends\|Recommends\):/  \1:/p'
