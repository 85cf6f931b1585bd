# TOOL FILE...: the desktop entry (desktop-file-validate) or the AppStream metainfo
# (appstreamcli validate, without the network) passes its validator without an error.
# Skipped (77) when the tool is not installed (scripts/setup.sh installs them).
set -uo pipefail
tool="$1"; shift
command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
case "$tool" in
  desktop-file-validate) out="$(desktop-file-validate "$@" 2>&1)"; rc=$? ;;
  appstreamcli) out="$(appstreamcli validate --no-net "$@" 2>&1)"; rc=$? ;;
  *) echo "unknown validator $tool"; exit 2 ;;
esac
echo "$out"
# desktop-file-validate prints errors as "error:"; appstreamcli as "E:" lines and fails.
if [ "$rc" -ne 0 ] || grep -q -e '^E:' -e ': error:' <<<"$out"; then echo "FAILED: $tool reports errors"; exit 1; fi
echo "no errors"
