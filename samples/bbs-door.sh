#!/bin/sh
# Duskmoor for a BBS that runs a door script with the node number as its first argument
# (Magicka's and Talisman's RUNDOOR). The folders are examples: the door's folder, and the
# folder where the BBS writes this node's drop file.
# The files the door creates are for the BBS's user and group, the group may write them too.
umask 007
exec /usr/bin/dmdoor --dir /home/bbs/duskmoor --stdio --dropfile "/home/bbs/magicka/node$1/" door.cfg
