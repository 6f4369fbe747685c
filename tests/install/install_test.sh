#!/usr/bin/env bash
# The programs as a sysop installs them.
#   install_test.sh Prefix  BUILD SOURCE VERSION   cmake --install under a prefix, and with DESTDIR
#   install_test.sh Package BUILD SOURCE VERSION   the Debian package cpack makes, unpacked
# Each installed tree must hold both programs (running, with the right version), a manual page
# for each that man renders without a warning and that names every option of the program's
# --help, the README and every sample.
set -euo pipefail
mode=$1 build=$2 source=$3 version=$4

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The options a program's --help names, one a line.
help_options() { "$1" --help | grep -o -- '--[a-z][a-z-]*' | sort -u; }

check_page() {
  local page=$1 program=$2
  [ -f "$page" ] || fail "no manual page $page"
  # man as a sysop runs it; groff's warnings come on stderr.
  local text
  text=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$page" 2>"$tmp/man.err") || fail "man -l $page failed"
  [ ! -s "$tmp/man.err" ] || fail "man -l $page warns: $(cat "$tmp/man.err")"
  local lint
  lint=$(mandoc -T lint -W warning "$page" 2>&1) || fail "mandoc lint of $page: $lint"
  [ -z "$lint" ] || fail "mandoc lint of $page: $lint"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
    grep -qx "$section" <<<"$text" || fail "$page has no $section section"
  done
  # Each option of --help is described under OPTIONS, not only named in the synopsis.
  local options option
  options=$(awk '/^[A-Z][A-Z ]*$/ {in_options = ($0 == "OPTIONS")} in_options' <<<"$text")
  for option in $(help_options "$program"); do
    grep -q -- "$option" <<<"$options" || fail "$page does not document $option under OPTIONS"
  done
  printf '%s\n' "$text"
}

check_tree() {
  local root=$1
  for p in dmdoor dmedit; do
    [ -x "$root/bin/$p" ] || fail "$root/bin/$p missing or not executable"
    local said
    said=$("$root/bin/$p" --version) || fail "$p --version ended with $?"
    [ "$said" = "$p (Duskmoor) $version" ] || fail "$p --version said '$said'"
  done
  local door_page
  door_page=$(check_page "$root/share/man/man1/dmdoor.1" "$root/bin/dmdoor")
  check_page "$root/share/man/man1/dmedit.1" "$root/bin/dmedit" >/dev/null
  for variable in COMSPEC SHELL; do
    grep -q "$variable" <<<"$door_page" || fail "dmdoor.1 does not name $variable"
  done
  cmp -s "$source/README.md" "$root/share/doc/duskmoor/README.md" || fail "README.md not installed as it is"
  local sample
  for sample in "$source"/samples/*; do
    cmp -s "$sample" "$root/share/doc/duskmoor/samples/$(basename "$sample")" ||
      fail "sample $(basename "$sample") not installed as it is"
  done
}

case "$mode" in
  Prefix)
    cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "cmake --install"; }
    check_tree "$tmp/prefix"
    # DESTDIR: everything under the staging folder, nothing in the prefix itself.
    target=/opt/duskmoor-install-test-$$
    DESTDIR="$tmp/stage" cmake --install "$build" --prefix "$target" >"$tmp/install.log" ||
      { cat "$tmp/install.log"; fail "cmake --install with DESTDIR"; }
    [ ! -e "$target" ] || fail "DESTDIR was not honoured: $target exists"
    check_tree "$tmp/stage$target"
    ;;
  Package)
    cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/package" >"$tmp/cpack.log" 2>&1 ||
      { cat "$tmp/cpack.log"; fail "cpack -G DEB"; }
    debs=("$tmp"/package/duskmoor_*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no duskmoor_*.deb"
    deb=${debs[0]}
    [ "$(dpkg-deb -f "$deb" Package)" = duskmoor ] || fail "package name"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
    # Nothing but the programs, their pages and the documentation.
    while read -r path; do
      case "$path" in
        ./ | ./usr/ | ./usr/bin/ | ./usr/share/ | ./usr/share/man/ | ./usr/share/man/man1/ | ./usr/share/doc/) ;;
        ./usr/bin/dmdoor | ./usr/bin/dmedit | ./usr/share/man/man1/dmdoor.1 | ./usr/share/man/man1/dmedit.1) ;;
        ./usr/share/doc/duskmoor/*) ;;
        *) fail "unexpected file in the package: $path" ;;
      esac
    done < <(dpkg-deb -c "$deb" | awk '{print $NF}')
    dpkg-deb -x "$deb" "$tmp/root"
    check_tree "$tmp/root/usr"
    # Every library a program links is in Depends, by the package that holds it.
    depends=$(dpkg-deb -f "$deb" Depends)
    # The package names of Depends, one a line (versions and alternatives' bars dropped).
    depended=$(tr ',|' '\n\n' <<<"$depends" | awk 'NF {print $1}')
    for p in dmdoor dmedit; do
      for soname in $(readelf -d "$tmp/root/usr/bin/$p" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        # awk reads to the end: quitting early would kill ldconfig with SIGPIPE, which pipefail
        # turns into a failure whenever ldconfig had not finished writing.
        path=$(ldconfig -p | awk -v s="$soname" '$1 == s && path == "" {path = $NF} END {print path}')
        [ -n "$path" ] || fail "$p links $soname, which this machine does not have"
        owner=""
        real=$(readlink -f "$path")
        for candidate in "$path" "$real" "${real#/usr}"; do
          owner=$(dpkg -S "$candidate" 2>/dev/null | head -n1 | cut -d: -f1) && [ -n "$owner" ] && break
        done
        [ -n "$owner" ] || fail "no package holds $path"
        grep -qxF "$owner" <<<"$depended" || fail "$p links $soname of $owner, not in Depends: $depends"
      done
    done
    ;;
  *) fail "unknown mode $mode" ;;
esac
echo "install test $mode: passed"
