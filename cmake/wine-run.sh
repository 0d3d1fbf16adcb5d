#!/bin/sh
# Runs a Windows program under Wine the way the tests need it: in the
# project's own Wine prefix (WINEPREFIX, by default ~/.wine-raffletest),
# without a display, without Wine's own messages, and without the installers
# of Mono and Gecko that a new prefix would otherwise offer.
#
#   wine-run.sh PROGRAM.exe [ARGUMENT...]   run a program (CTest's emulator)
#   wine-run.sh --start                     make the prefix and keep a Wine server running
#   wine-run.sh --stop                      end that server
set -e
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-raffletest}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
case "${1-}" in
  --start)
    mkdir -p "$WINEPREFIX"
    wineserver --persistent
    wine wineboot --init
    ;;
  --stop)
    wineserver --kill 2>/dev/null || true
    ;;
  *)
    exec wine "$@"
    ;;
esac
