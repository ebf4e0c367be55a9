#!/usr/bin/env bash
# The main job on the embedded default: a machine folder of its own under the build tree, the query
# product and the components registered in it (its sample server is made on first use), the sample favourites imported
# by vykbv from the favourites file examples/demo/favourites.vkf, and the run list
# examples/demo/reports.VKS run by vykbv unattended; then where each report's output went, from the
# run history.
set -euo pipefail
build=${1:-build/release}
export VYK_HOME=${VYK_HOME:-$PWD/$build/demo-machine}
mkdir -p "$VYK_HOME/output"
echo "machine folder: $VYK_HOME"
# The README's set-up step: the query product and every component the programs create by name.
"$build/bin/vykwin" /regserver
# The favourites file names the local query files and the output folder by two markers, filled in
# for this checkout and this machine folder. It asks to replace the favourites there: an earlier
# demo's copies go to the recycle bin.
sed -e "s|%DEMO%|$PWD/examples/demo|g" -e "s|%OUTPUT%|$VYK_HOME/output|g" examples/demo/favourites.vkf \
  > "$VYK_HOME/favourites.vkf"
echo "--- vykbv $VYK_HOME/favourites.vkf"
# Nobody answers the window of this start: what it shows goes to standard error, shown here.
"$build/bin/vykbv" "$VYK_HOME/favourites.vkf" 2>&1 | sed -n 's/^\[unattended\] message box "[^"]*" style [0-9]*: //p'
before=$("$build/bin/vyk_demo_favourites" newest)
echo "--- vykbv examples/demo/reports.VKS"
status=0
"$build/bin/vykbv" "$PWD/examples/demo/reports.VKS" || status=$?
echo "--- where the output went"
"$build/bin/vyk_demo_favourites" history "$before"
for f in "$VYK_HOME"/output/*.xls "$VYK_HOME"/output/*.spr; do
  [ -e "$f" ] && echo "--- workbook: $f"
done
for f in "$VYK_HOME"/output/*.txt; do
  [ -e "$f" ] || continue
  echo "--- $(basename "$f") (first lines)"
  head -n 4 "$f"
done
echo "--- the calculated date (first day of last month) the run resolved for \"Orders before last month\""
"$build/bin/vyk_demo_favourites" remembered "&SINCE"
exit "$status"
