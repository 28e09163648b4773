#!/usr/bin/env bash
# The component's rooms include downwards only: com/ and scene/ know no format, core/ knows no
# other room, and a format reaches another only where its README says it builds on it.
set -uo pipefail
root=${1:?usage: check_rooms.sh COMPONENT_DIR}
status=0
forbid() {
  local room=$1 pattern=$2
  local hits
  hits=$(grep -rnE "#include \"($pattern)" "$root/$room" --include='*.h' --include='*.cpp' || true)
  if [ -n "$hits" ]; then
    echo "$room/ includes what it may not:"
    echo "$hits"
    status=1
  fi
}
forbid com 'formats/'
forbid scene 'formats/|com/'
forbid core 'formats/|com/|scene/'
forbid formats/common 'formats/(gdal|tiff|jp2)/|com/'
forbid formats/jp2 'formats/(gdal|tiff)/|com/'
forbid formats/gdal 'formats/(tiff|jp2)/|com/'
forbid formats/tiff 'formats/jp2/|com/'
exit $status
