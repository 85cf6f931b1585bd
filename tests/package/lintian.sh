# The Debian package CPack makes from this build passes lintian without an error (E:), holds
# the three programs and not the stand-in game. Skipped (77) without lintian.
set -uo pipefail
build="$1"
command -v lintian >/dev/null || { echo "lintian is not installed: skipped"; exit 77; }
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAILED: cpack"; exit 1; }
deb="$(ls "$work"/reelcaster_*_amd64.deb)" || { echo "FAILED: no reelcaster_<version>_amd64.deb"; exit 1; }
contents="$(dpkg-deb -c "$deb")"
for f in usr/bin/reelcaster usr/bin/reelcaster-cli usr/bin/reelcaster-thumbnailer \
         usr/share/doc/reelcaster/copyright usr/share/man/man1/reelcaster-cli.1.gz \
         usr/share/applications/org.reelcaster.Reelcaster.desktop usr/share/mime/packages/reelcaster.xml \
         usr/share/icons/hicolor/256x256/apps/reelcaster.png; do
  grep -q " \./$f\$" <<<"$contents" || { echo "FAILED: $f is not in the package"; exit 1; }
done
! grep -q standin <<<"$contents" || { echo "FAILED: the stand-in game is in the package"; exit 1; }
out="$(lintian "$deb" 2>&1)"
echo "$out"
if grep -q '^E:' <<<"$out"; then echo "FAILED: lintian reports errors"; exit 1; fi
echo "lintian: no errors"
