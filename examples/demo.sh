#!/usr/bin/env bash
# The main job on the embedded default, in a machine folder of its own under the build tree.
set -euo pipefail
build=${1:-build/release}
export VYK_HOME=${VYK_HOME:-$PWD/$build/demo-machine}
mkdir -p "$VYK_HOME"
echo "machine folder: $VYK_HOME"
echo "nothing runs end to end yet"
