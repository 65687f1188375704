#!/usr/bin/env bash
# Installs the two packages into this system as a user would and purges them
# again: the command-line tool alone, which must pull in nothing of Qt, and
# both, through apt, over the single package that held both programs in
# earlier releases. Runs the installed programs and the autopkgtests of
# debian/tests on the way. Needs root (or sudo without a password); skips,
# saying why, without it or when a Partwright package is installed already,
# which it would replace.
#   install-test.sh <partwright-cli .deb> <partwright .deb>
set -euo pipefail
cli_deb=$(realpath "$1") gui_deb=$(realpath "$2")
tree=$(realpath "$(dirname "$0")/../..")

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! sudo -n true 2>/dev/null; then
    echo "skipped: installing the packages needs root or sudo without a password"
    exit 0
  fi
  as_root=(sudo -n)
fi
# known PACKAGE: dpkg holds something of it, installed or not purged.
known() {
  dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null | grep -qv '^not-installed$'
}
installed() {
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]
}
for package in partwright partwright-cli; do
  if known "$package"; then
    echo "skipped: $package is installed on this system; purge it to test the packages"
    exit 0
  fi
done

work=$(mktemp -d)
purge() {
  local package
  for package in partwright partwright-cli; do
    if known "$package"; then
      "${as_root[@]}" dpkg --purge "$package" >/dev/null
    fi
  done
}
trap 'purge; "${as_root[@]}" rm -rf "$work"' EXIT

failed=0
complain() {
  echo "$*" >&2
  failed=1
}
# quietly COMMAND...: runs it, showing its output only when it fails.
quietly() {
  local log
  log=$("$@" 2>&1) || {
    echo "$log" >&2
    return 1
  }
}
owner() {
  dpkg-query -S "$1" 2>/dev/null | cut -d: -f1
}
# The installed tool runs, and so does every autopkgtest of debian/tests.
run_cli() {
  [ -x /usr/bin/partwright-cli ] || { complain "/usr/bin/partwright-cli is not installed"; return; }
  /usr/bin/partwright-cli --version >"$work/version" ||
    complain "the installed partwright-cli --version fails"
  grep -q "partwright-cli" "$work/version" ||
    complain "partwright-cli --version does not name itself: $(cat "$work/version")"
  local test scratch
  for test in $(sed -n 's/^Tests: *//p' "$tree/debian/tests/control" | tr ',' ' '); do
    scratch=$(mktemp -d "$work/autopkgtest.XXXXXX")
    AUTOPKGTEST_TMP=$scratch "$tree/debian/tests/$test" >/dev/null 2>"$work/stderr" &&
      [ ! -s "$work/stderr" ] ||
      complain "the autopkgtest $test fails: $(cat "$work/stderr")"
  done
}

# The command-line tool alone, and nothing of Qt however deep its
# dependencies go.
if quietly "${as_root[@]}" dpkg --install "$cli_deb"; then
  run_cli
  qt=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
         --no-replaces --no-enhances partwright-cli | grep -E 'libqt|qt6' | sort -u || true)
  [ -z "$qt" ] || complain "partwright-cli pulls in Qt: $qt"
else
  complain "partwright-cli does not install on its own"
fi
purge

# The single package of earlier releases, made from the files of both.
old=$work/old
mkdir -p "$old/DEBIAN"
dpkg-deb -x "$cli_deb" "$old"
dpkg-deb -x "$gui_deb" "$old"
rm -r "$old/usr/share/doc/partwright-cli"
cat >"$old/DEBIAN/control" <<EOF
Package: partwright
Version: 1.0.0.0
Architecture: $(dpkg --print-architecture)
Maintainer: Partwright maintainers <partwright@quorvel.example>
Description: file splitter and joiner with a small window
 The release that held both programs.
EOF
dpkg-deb --root-owner-group --build "$old" "$work/partwright_1.0.0.0.deb" >/dev/null
install_old() {
  quietly "${as_root[@]}" dpkg --install "$work/partwright_1.0.0.0.deb"
}
# upgraded WAY: both packages are in, each with its files, and they run.
upgraded() {
  local package file missing
  for package in partwright partwright-cli; do
    installed "$package" || complain "$package is not installed after the upgrade $1"
  done
  for file in /usr/bin/partwright-cli /usr/share/man/man1/partwright-cli.1.gz \
              /usr/share/bash-completion/completions/partwright-cli; do
    [ "$(owner "$file")" = partwright-cli ] ||
      complain "after the upgrade $1, $file belongs to '$(owner "$file")', not partwright-cli"
  done
  [ "$(owner /usr/bin/partwright)" = partwright ] ||
    complain "after the upgrade $1, /usr/bin/partwright belongs to '$(owner /usr/bin/partwright)'"
  # The window needs a display to run; every library it needs is there.
  if [ -x /usr/bin/partwright ]; then
    missing=$(ldd /usr/bin/partwright | grep 'not found' || true)
    [ -z "$missing" ] || complain "the window's libraries are missing: $missing"
  else
    complain "after the upgrade $1, /usr/bin/partwright is not installed"
  fi
  run_cli
}
install_old

# The tool alone cannot take its files from the old package, which would
# lose them: dpkg refuses, unless told that it may deconfigure the old
# package, and leaves both programs to it.
if "${as_root[@]}" dpkg --install "$cli_deb" >/dev/null 2>&1; then
  complain "partwright-cli installs over the old partwright, which it breaks"
fi
installed partwright-cli && complain "partwright-cli is installed beside the old partwright"
[ "$(owner /usr/bin/partwright-cli)" = partwright ] ||
  complain "the refused partwright-cli took /usr/bin/partwright-cli from the old package"

# The new packages as a repository of their own, which apt reads beside this
# system's installed packages only, with apt's default of installing what a
# package recommends.
mkdir -p "$work/repo" "$work/lists/partial" "$work/cache/archives/partial"
cp "$cli_deb" "$gui_deb" "$work/repo"
(cd "$work/repo" && dpkg-scanpackages . /dev/null >Packages 2>/dev/null)
echo "deb [trusted=yes] file:$work/repo ./" >"$work/sources.list"
apt_get() {
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q \
    -o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=/dev/null \
    -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" \
    -o APT::Sandbox::User=root -o APT::Install-Recommends=true "$@"
}
quietly apt_get update

# An upgrade that installs no new package must not take the tool away with
# the old window package: it keeps partwright back, or brings both.
plan=$(apt_get --simulate upgrade 2>&1) || complain "apt-get upgrade fails: $plan"
if grep -q '^Inst partwright ' <<<"$plan" && ! grep -q '^Inst partwright-cli ' <<<"$plan"; then
  complain "apt-get upgrade would leave the system without partwright-cli:" \
           "$(grep '^Inst' <<<"$plan")"
fi

# The upgrade as most users make it.
if quietly apt_get --yes full-upgrade; then
  upgraded "through apt"
else
  complain "apt cannot upgrade the old partwright to partwright and partwright-cli"
fi

# dpkg unpacks in the order that it is given, and the tool first finds its
# files in the old package, which only Replaces lets it take them from.
purge
install_old
if quietly "${as_root[@]}" dpkg --auto-deconfigure --install "$cli_deb" "$gui_deb"; then
  upgraded "with dpkg, the tool first"
else
  complain "dpkg cannot install partwright-cli, then partwright, over the old partwright"
fi

purge
for file in /usr/bin/partwright-cli /usr/bin/partwright /usr/share/doc/partwright-cli \
            /usr/share/doc/partwright; do
  [ ! -e "$file" ] || complain "$file is left after the purge"
done
[ "$failed" -eq 0 ] &&
  echo "installed alone and over the single package of 1.0.0.0, through apt and with dpkg;" \
       "run and purged"
exit "$failed"
