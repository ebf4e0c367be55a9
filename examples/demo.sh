#!/usr/bin/env bash
# The main job on the embedded default: a fresh machine folder of its own under the build tree,
# the query product registered in it (its sample server is made on first use), and one report
# of the sample server run and written as delimited text and HTML.
set -euo pipefail
build=${1:-build/release}
export VYK_HOME=${VYK_HOME:-$PWD/$build/demo-machine}
mkdir -p "$VYK_HOME"
echo "machine folder: $VYK_HOME"
"$build/bin/vykwin" /regserver
"$build/bin/vyk_sample_report" "$VYK_HOME/output" "${VYK_DEMO_QUERY:-Q.SALES_BY_CATEGORY}"
echo "--- report.txt"
cat "$VYK_HOME/output/report.txt"
