#!/usr/bin/env bash
# Lists the dynamic symbols a shared object defines and compares them with the host functions.
set -euo pipefail
expected="DeleteBitmapObject GetBitmap GetHeight GetWidth IsFileLoaded LoadFile VemoReaderCreate VemoReaderDestroy"
actual=$(nm -D --defined-only "$1" | awk '{print $3}' | sed 's/@.*//' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$actual" != "$expected" ]; then
  echo "defined symbols: $actual"
  echo "expected:        $expected"
  exit 1
fi
echo "exports: 8 symbols, as expected"
