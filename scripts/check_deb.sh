#!/usr/bin/env bash
# Builds the Debian package from the linux build, installs it the way a user
# does (apt pulls its dependencies from Debian), checks what it installed and
# that the programs start from /usr/bin, and removes the package again.
# Needs root. Usage: scripts/check_deb.sh   (after `cmake --preset linux`)
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/linux
fail() {
  echo "check_deb: $*" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || fail "needs root (it installs the package with apt-get)"
[ -f "$build/CPackConfig.cmake" ] || fail "no $build/CPackConfig.cmake: run 'cmake --preset linux' first"

prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
[ "$prefix" = /usr ] || fail "the linux build installs under '$prefix'; the package needs /usr"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
deb="$build/velmora_${version}_$(dpkg --print-architecture).deb"

echo "=== deb: build $(basename "$deb")"
cmake --build --preset linux -j "$(nproc)" --target velmora velmora-cli
rm -f "$build"/velmora_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
[ -f "$deb" ] || fail "cpack made no $deb: $(ls "$build"/*.deb 2>/dev/null)"

for dep in libqt6widgets6 libqt6gui6 libqt6core6 util-linux pkexec; do
  dpkg-deb -f "$deb" Depends | grep -qw "$dep" || fail "the package does not depend on $dep"
done

if dpkg-query -W -f='${Status}' velmora 2>/dev/null | grep -q 'install ok installed'; then
  # Left by an interrupted run, or installed by hand: the check starts without it.
  echo "check_deb: removing the velmora package installed before"
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq velmora >/dev/null
fi
cleanup() {
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq velmora >/dev/null || true
}
trap cleanup EXIT

echo "=== deb: apt-get install"
export DEBIAN_FRONTEND=noninteractive
# apt needs "./" to take the argument as a file; its lists only when a
# dependency is missing from this machine.
if ! apt-get install -y -qq "./$deb" >/dev/null; then
  apt-get update -qq
  apt-get install -y -qq "./$deb" >/dev/null
fi

app_id=example.velmora.Velmora
desktop=/usr/share/applications/$app_id.desktop
policy=/usr/share/polkit-1/actions/$app_id.policy
metainfo=/usr/share/metainfo/$app_id.metainfo.xml
for f in /usr/bin/velmora /usr/bin/velmora-cli "$desktop" "$policy" "$metainfo" \
  /usr/share/icons/hicolor/256x256/apps/$app_id.png \
  /usr/share/velmora/branding/logo.png /usr/share/velmora/branding/fonts/quicksand.ttf \
  /usr/share/velmora/branding/fonts/nunito.ttf /usr/share/velmora/branding/fonts/OFL.txt; do
  [ -e "$f" ] || fail "the package did not install $f"
done

echo "=== deb: links, menu entry, AppStream entry, polkit policy"
for exe in /usr/bin/velmora /usr/bin/velmora-cli; do
  if ldd "$exe" | grep -q "not found"; then
    ldd "$exe" | grep "not found" >&2
    fail "$exe does not link"
  fi
done
desktop-file-validate "$desktop" || fail "$desktop is not valid"
grep -qx 'Exec=velmora' "$desktop" || fail "$desktop does not start velmora"
appstreamcli validate --no-net "$metainfo" >/dev/null || {
  appstreamcli validate --no-net "$metainfo" >&2 || true
  fail "$metainfo is not valid"
}
python3 - "$policy" <<'EOF' || fail "$policy does not let pkexec start /usr/bin/velmora with its window"
import sys
import xml.etree.ElementTree as ET

actions = ET.parse(sys.argv[1]).getroot().findall("action")
assert len(actions) == 1, "one action"
notes = {a.get("key"): a.text for a in actions[0].findall("annotate")}
assert notes.get("org.freedesktop.policykit.exec.path") == "/usr/bin/velmora", notes
assert notes.get("org.freedesktop.policykit.exec.allow_gui") == "true", notes
defaults = actions[0].find("defaults")
for key in ("allow_any", "allow_inactive", "allow_active"):
    assert defaults.find(key).text == "auth_admin", key
EOF

echo "=== deb: velmora-cli list"
# A device list that names nothing: the check lists no real drive.
status=0
VELMORA_DEVICES=/dev/null-nonexistent timeout 120 /usr/bin/velmora-cli list >/dev/null || status=$?
[ "$status" -eq 0 ] || fail "/usr/bin/velmora-cli list ended with $status"

echo "=== deb: the window starts as root"
status=0
VELMORA_DEVICES=/dev/null-nonexistent QT_QPA_PLATFORM=offscreen timeout 10 /usr/bin/velmora \
  >/dev/null 2>&1 || status=$?
# Still running when the time was up (124): it started and showed its window.
[ "$status" -eq 124 ] || fail "/usr/bin/velmora ended with $status within 10 s"

echo "=== deb: the window without root asks pkexec, and says so when that fails"
# As nobody, with no polkit agent (and no terminal) to ask for a password,
# pkexec cannot authorise: the window must have asked it for the installed
# program and then show its German message, which it also writes to stderr.
log=$(mktemp)
setsid setpriv --reuid=nobody --regid=nogroup --clear-groups \
  env -i HOME=/nonexistent PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen /usr/bin/velmora \
  </dev/null >"$log" 2>&1 &
pid=$!
for _ in $(seq 1 100); do
  grep -q '^velmora: Velmora wurde nicht gestartet' "$log" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
if ! grep -q '^velmora: Velmora wurde nicht gestartet' "$log"; then
  cat "$log" >&2
  rm -f "$log"
  fail "the window started as nobody did not report the failed pkexec relaunch"
fi
rm -f "$log"

echo "=== deb: apt-get remove"
trap - EXIT
apt-get remove -y -qq velmora >/dev/null
[ ! -e /usr/bin/velmora ] || fail "apt-get remove left /usr/bin/velmora"
echo "check_deb: ok"
