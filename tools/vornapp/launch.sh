#!/bin/sh
# Starts a standalone application: plays data/vornapp.csd with lib/VornApp, from the data
# folder so that the csd's relative file names resolve, with the application's own libraries
# found first. Shell built-ins only.
case $0 in
*/*) here=${0%/*} ;;
*) here=. ;;
esac
here=$(cd -- "$here" && pwd -P) || exit 1
cd -- "$here/data" || exit 1
LD_LIBRARY_PATH="$here/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export LD_LIBRARY_PATH
exec "$here/lib/VornApp" "$here/data/vornapp.csd" "$@"
