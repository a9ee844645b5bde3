#!/usr/bin/env bash
# The tool's source list (one path a line, as the build configured it) holds
# the tool's own files and no file of the filter's folders, and they include
# no header of those folders:
#   tool_sources.sh SOURCE_DIR LIST
set -u
src=$1 list=$2
# Not a vacuous pass: the list must be the tool's.
for own in cli/main.cpp cli/frame_pipeline.cpp host/stand_in_host.cpp; do
  grep -qxF "$src/$own" "$list" || { echo "FAIL: $list does not list $own: not the tool's sources"; exit 1; }
done
if grep -E "^$src/(plugin|keyframes|resample)/" "$list"; then
  echo "FAIL: the tool compiles the filter's sources above"
  exit 1
fi
# Nor does it include their headers, in its sources or in its own headers.
# The one CPU detection and the count of usable cores, header-only and
# host-free, are the exceptions.
if grep -nE '#include "(plugin|keyframes|resample)/' $(cat "$list") "$src"/cli/*.h "$src"/formats/*.h "$src"/host/*.h |
    grep -vE '#include "resample/(cpu_levels|usable_cores)\.h"'; then
  echo "FAIL: the tool includes the filter's headers above"
  exit 1
fi
echo "OK: $(grep -c . "$list") sources, none of plugin/, keyframes/ or resample/, nor their headers"
