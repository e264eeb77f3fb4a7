#!/bin/sh
# The tests of the Windows build under Wine.
#
#   tests/windows/run_under_wine.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
win=$1 lin=$2
status=0
"$here/converter_under_wine.sh" "$win/converter/parvane.exe" "$lin/converter/parvane" || status=$?
if [ "$status" -eq 77 ]; then
    exit 0  # no Wine: said so already
fi
"$here/browser_under_wine.sh" "$win/browser/tovik.exe" || status=1
exit "$status"
