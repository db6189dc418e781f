#!/bin/sh
# Starts a standalone application: plays data/vornapp.csd with lib/VornApp, from the data
# folder so that the csd's relative file names resolve, with the application's own libraries
# found first. Started through a symbolic link (~/bin/myapp), or a chain of them, it finds its
# own folder through the links first. POSIX sh: shell built-ins, and readlink for a link; any
# character may stand in a name.

self=$0
case $self in
/*) ;;
*) self=./$self ;; # never taken for an option; a name without a folder is the current one's
esac
links=0
while [ -L "$self" ]; do
    links=$((links + 1))
    if [ "$links" -gt 64 ]; then
        printf '%s: too many symbolic links\n' "$0" >&2
        exit 1
    fi
    # The x keeps a line end that ends the link's text; the line end readlink adds goes.
    target=$(readlink "$self" && echo x) || exit 1
    target=${target%?x}
    case $target in
    /*) self=$target ;;
    *) self=${self%/*}/$target ;; # relative to the folder that holds the link
    esac
done
folder=${self%/*}
here=$(cd -P -- "${folder:-/}" && pwd -P && echo x) || exit 1
here=${here%?x}
cd -- "$here/data" || exit 1
# A colon would cut the folder's name in two in the search path: the loader's $ORIGIN, the
# player's own folder, names it whatever its characters.
# shellcheck disable=SC2016 # the loader expands $ORIGIN, not the shell
case $here in
*:*) libraries='$ORIGIN' ;;
*) libraries=$here/lib ;;
esac
LD_LIBRARY_PATH="$libraries${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export LD_LIBRARY_PATH
exec "$here/lib/VornApp" "$here/data/vornapp.csd" "$@"
