#!/usr/bin/env bash
# Fails, naming them, when tracked C++ files differ from what the repository's .clang-format
# makes of them. One fixed formatter: clang-format 14, as Debian 12 ships it
# (scripts/install-deps.sh). To mend: git ls-files '*.cpp' '*.h' | xargs clang-format-14 -i
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=${CLANG_FORMAT:-clang-format-14}
differing=$(git ls-files -z '*.cpp' '*.h' | xargs -0 -r "$formatter" --dry-run 2>&1 \
    | sed -n 's/^\([^:]*\.\(cpp\|h\)\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' \
    | sort -u)
if [ -n "$differing" ]; then
    echo "These files differ from their clang-format form:" >&2
    printf '  %s\n' $differing >&2
    exit 1
fi
