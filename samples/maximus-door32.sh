#!/bin/sh
# Duskmoor for Maximus NG's xtern_door32, which hands the door the caller's socket. The
# socket's number changes with how Maximus runs (daemon, foreground, standalone), and only
# line 2 of the node's DOOR32.SYS gives it. $1 is the node's drop folder (%#); the door's
# folder is an example.
# The files the door creates are for the BBS's user and group, the group may write them too.
umask 007
dir=$1
file=$(ls "$dir" | grep -i '^door32\.sys$' | head -n 1)
[ -n "$file" ] || { echo "maximus-door32.sh: no DOOR32.SYS in $dir" >&2; exit 1; }
fd=$(sed -n '2{s/\r$//;p;q}' "$dir/$file")
exec /usr/bin/dmdoor --dir /home/bbs/duskmoor --socket "$fd" --dropfile "$dir/$file" door32.cfg
