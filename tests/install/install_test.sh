#!/usr/bin/env bash
# The programs as a sysop installs them.
#   install_test.sh Prefix  BUILD SOURCE VERSION ARCH  cmake --install under a prefix, and with DESTDIR
#   install_test.sh Package BUILD SOURCE VERSION ARCH  the Debian package cpack makes, unpacked
# Each installed tree must hold both programs (running, with the right version, and the door
# playing a short session on a demo realm), a manual page for each that man renders without
# a warning and that names every option of the program's --help, the README, the licence and
# every sample. The package is for ARCH (its programs run under qemu-user when that is not
# this machine's) and lintian accepts it.
set -euo pipefail
mode=$1 build=$2 source=$3 version=$4 arch=$5

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The options a program's --help names, one a line.
help_options() { "$1" --help | grep -o -- '--[a-z][a-z-]*' | sort -u; }

# The installed door plays a caller's visit on a demo realm over stdio, as a Linux BBS runs
# it: the title, Enter, the menu, X, the farewell, exit code 0 and both log lines.
play_session() {
  local door=$1 realm=$tmp/realm-$RANDOM
  export LC_ALL=C  # the screens are code page 437 bytes, read one at a time
  "$build/mkrealm" "$realm" >/dev/null || fail "mkrealm $realm"
  (
    cd "$realm"
    mkfifo "$realm/keys" "$realm/screen"
    "$door" --stdio door32.cfg <"$realm/keys" >"$realm/screen" 2>&1 &
    pid=$!
    exec {to}>"$realm/keys" {from}<"$realm/screen"
    seen=""
    expect() {  # bounded by the door's output, not by a clock: 60 s of silence is a hang
      local c
      while [[ $seen != *"$1"* ]]; do
        IFS= read -r -N 1 -t 60 c <&"$from" || fail "the installed door never showed \"$1\"; it showed: ${seen: -300}"
        seen+=$c
      done
    }
    expect "Times On Today"
    # Enter at every prompt on the way to the menu: the town's chance events (a lost bag,
    # a robber caught) ask for a key of their own.
    answered=0
    until [[ ${seen:answered} == *"Your Choice"* ]]; do
      IFS= read -r -N 1 -t 60 c <&"$from" || fail "the installed door never reached the menu; it showed: ${seen: -300}"
      seen+=$c
      case ${seen:answered} in
        *"<Enter>"* | *"y/N? : "*) printf '\r' >&"$to"; answered=${#seen} ;;
      esac
    done
    printf 'X' >&"$to"
    expect "Thank-You For Using Duskmoor"
    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || fail "the installed door ended with $status"
    grep -q "Demo Sysop exited Duskmoor" duskmoor.log || fail "no exited line in duskmoor.log"
  )
}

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
  play_session "$root/bin/dmdoor"
  local door_page
  door_page=$(check_page "$root/share/man/man1/dmdoor.1.gz" "$root/bin/dmdoor")
  check_page "$root/share/man/man1/dmedit.1.gz" "$root/bin/dmedit" >/dev/null
  for variable in COMSPEC SHELL; do
    grep -q "$variable" <<<"$door_page" || fail "dmdoor.1 does not name $variable"
  done
  cmp -s "$source/README.md" "$root/share/doc/duskmoor/README.md" || fail "README.md not installed as it is"
  grep -q "Permission is hereby granted" "$root/share/doc/duskmoor/copyright" || fail "no licence in copyright"
  [ "$(gzip -dc "$root/share/doc/duskmoor/changelog.gz" | head -n1)" = "duskmoor ($version) unstable; urgency=medium" ] ||
    fail "changelog.gz does not begin with this version"
  local sample
  for sample in "$source"/samples/*; do
    cmp -s "$sample" "$root/share/doc/duskmoor/samples/$(basename "$sample")" ||
      fail "sample $(basename "$sample") not installed as it is"
  done
}

case "$mode" in
  Prefix)
    cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; fail "cmake --install"; }
    ! grep -q "CMake Warning" "$tmp/install.log" || fail "cmake --install warns: $(cat "$tmp/install.log")"
    check_tree "$tmp/prefix"
    # DESTDIR: everything under the staging folder, nothing in the prefix itself.
    target=/opt/duskmoor-install-test-$$
    DESTDIR="$tmp/stage" cmake --install "$build" --prefix "$target" >"$tmp/install.log" ||
      { cat "$tmp/install.log"; fail "cmake --install with DESTDIR"; }
    [ ! -e "$target" ] || fail "DESTDIR was not honoured: $target exists"
    check_tree "$tmp/stage$target"
    ;;
  Package)
    # Made as on a fresh machine: no DEBEMAIL and no git identity (an empty home, no global or
    # system git configuration, no repository), whoever runs the test.
    mkdir -p "$tmp/home"
    fresh=(env -i PATH="$PATH" HOME="$tmp/home" GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
      GIT_DIR="$tmp/home/no-repository")
    make_package() {  # folder, then the environment's additions: the .deb's path
      local out=$1 deb; shift
      "${fresh[@]}" "$@" cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out.log" 2>&1 ||
        { cat "$out.log" >&2; fail "cpack -G DEB"; }
      ! grep -q "CMake Warning" "$out.log" || fail "cpack warns: $(cat "$out.log")"
      debs=("$out"/duskmoor_*.deb)
      [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no duskmoor_*.deb"
      echo "${debs[0]}"
    }
    # The maintainer in the control file and in the changelog's last line.
    maintainer_of() {
      local deb=$1 field trailer
      field=$(dpkg-deb -f "$deb" Maintainer)
      trailer=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/duskmoor/changelog.gz | gzip -dc |
        sed -n 's/^ -- \(.*>\)  .*$/\1/p')
      [ "$field" = "$trailer" ] || fail "the control file names $field, the changelog $trailer"
      echo "$field"
    }
    deb=$(make_package "$tmp/package")
    # What the README's "Installing" says a package gets when nothing is set.
    fallback=$(maintainer_of "$deb")
    grep -qF "\`$fallback\`" "$source/README.md" || fail "the README does not name the maintainer $fallback"
    # What the builder sets wins, in the same build folder: git's identity (where there is a
    # git to ask: a fresh machine has none), and DEBEMAIL over it.
    printf '[user]\n\tname = Git Builder\n\temail = git.builder@example.org\n' >"$tmp/home/gitconfig"
    if command -v git >/dev/null; then
      [ "$(maintainer_of "$(make_package "$tmp/git" GIT_CONFIG_GLOBAL="$tmp/home/gitconfig")")" = \
        "Git Builder <git.builder@example.org>" ] || fail "git's identity is not the maintainer"
    fi
    [ "$(maintainer_of "$(make_package "$tmp/debemail" GIT_CONFIG_GLOBAL="$tmp/home/gitconfig" \
      DEBFULLNAME="Deb Builder" DEBEMAIL=deb.builder@example.org)")" = "Deb Builder <deb.builder@example.org>" ] ||
      fail "DEBFULLNAME and DEBEMAIL are not the maintainer"
    [ "$(dpkg-deb -f "$deb" Package)" = duskmoor ] || fail "package name"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
    [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "package architecture $(dpkg-deb -f "$deb" Architecture), not $arch"
    [ "$(basename "$deb")" = "duskmoor_${version}_$arch.deb" ] || fail "package file name $(basename "$deb")"
    # Debian's own checker, at error and warning level (it says so when run as root).
    lintian --fail-on error,warning "$deb" >"$tmp/lintian.out" 2>&1 || fail "lintian: $(cat "$tmp/lintian.out")"
    lint=$(grep -v -e '^N: ' -e 'running with root privileges' "$tmp/lintian.out" || true)
    [ -z "$lint" ] || fail "lintian: $lint"
    # Nothing but the programs, their pages and the documentation.
    while read -r path; do
      case "$path" in
        ./ | ./usr/ | ./usr/bin/ | ./usr/share/ | ./usr/share/man/ | ./usr/share/man/man1/ | ./usr/share/doc/) ;;
        ./usr/bin/dmdoor | ./usr/bin/dmedit | ./usr/share/man/man1/dmdoor.1.gz | ./usr/share/man/man1/dmedit.1.gz) ;;
        ./usr/share/lintian/ | ./usr/share/lintian/overrides/ | ./usr/share/lintian/overrides/duskmoor) ;;
        ./usr/share/doc/duskmoor/*) ;;
        *) fail "unexpected file in the package: $path" ;;
      esac
    done < <(dpkg-deb -c "$deb" | awk '{print $NF}')
    dpkg-deb -x "$deb" "$tmp/root"
    check_tree "$tmp/root/usr"
    # The manual pages need man, which a minimal Debian does not have.
    grep -qw man-db <<<"$(dpkg-deb -f "$deb" Recommends)" || fail "the package does not recommend man-db"
    # Every library a program links is in Depends, by the package that holds it.
    depends=$(dpkg-deb -f "$deb" Depends)
    # The package names of Depends, one a line (versions and alternatives' bars dropped).
    depended=$(tr ',|' '\n\n' <<<"$depends" | awk 'NF {print $1}')
    case "$arch" in
      amd64) triple=x86_64-linux-gnu ;;
      arm64) triple=aarch64-linux-gnu ;;
      armhf) triple=arm-linux-gnueabihf ;;
      *) fail "no multiarch folder known for $arch" ;;
    esac
    for p in dmdoor dmedit; do
      for soname in $(readelf -d "$tmp/root/usr/bin/$p" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        # Looked up in the multiarch folders of the program's own architecture.
        path=""
        for dir in /lib/$triple /usr/lib/$triple; do
          [ -e "$dir/$soname" ] && { path=$dir/$soname; break; }
        done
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
