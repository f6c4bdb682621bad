#!/bin/sh
# Links a Wine drive letter to an image file for raw-disk tests, or removes the link again.
# usage: wine_raw_drive.sh attach|detach IMAGE LETTER   (no-op without WINEPREFIX)
set -eu
[ -n "${WINEPREFIX:-}" ] || exit 0
link="$WINEPREFIX/dosdevices/$3::"
case "$1" in
  attach)
    mkdir -p "$WINEPREFIX/dosdevices"
    truncate -s 4M "$2"
    ln -sfn "$2" "$link" ;;
  detach)
    rm -f "$link" "$2" ;;
esac
