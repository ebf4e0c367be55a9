#!/usr/bin/env bash
# The main job as `make demo` runs it, on this build tree, in a fresh machine folder: every report of
# the run list ends well and leaves the output a person would look at.
set -euo pipefail
source_dir=$1 build=$2 python=$3
export VYK_HOME=$(mktemp -d)
trap 'rm -rf "$VYK_HOME"' EXIT
cd "$source_dir"
log="$VYK_HOME/demo.log"
if ! bash examples/demo.sh "$build" > "$log" 2>&1; then
  cat "$log"; echo "FAIL: the demo ended with an error"; exit 1
fi
out="$VYK_HOME/output"
fail() { cat "$log"; echo "FAIL: $*"; exit 1; }
for f in customers_in_haifa.txt lost_orders.txt top_customers.txt orders_before_last_month.txt \
         sales_by_category.xls sales_by_category_subtotals.xls sales_chart.spr sales_by_city.spr; do
  [ -s "$out/$f" ] || fail "no output $f"
done
grep -q "Haifa" "$out/customers_in_haifa.txt" || fail "the stored variable did not reach the query"
grep -q "Tel Aviv" "$out/customers_in_haifa.txt" && fail "customers of other cities listed"
grep -q "^0 rows" "$out/lost_orders.txt" || fail "the empty result does not say so"
since=$(date -d "$(date +%Y-%m-01) -1 month" +%Y-%m-%d)
grep -q "^$since " "$out/orders_before_last_month.txt" || fail "the calculated date is not $since"
grep -q "&SINCE = '$since'" "$log" || fail "the demo does not print the resolved date $since"
# The workbook's content is Office Open XML under its ".xls" name: the subtotals are live formulas.
cp "$out/sales_by_category_subtotals.xls" "$VYK_HOME/check.xlsx"
"$python" - "$VYK_HOME/check.xlsx" <<'PY' || fail "the subtotalled workbook is not as the report asks"
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])["VYK"]
rows = list(ws.iter_rows(values_only=True))
assert rows[0] == ("CITY", "CATEGORY", "VALUE"), rows[0]
subtotals = [r for r in rows if isinstance(r[2], str) and r[2].startswith("=SUBTOTAL(9,C")]
categories = sorted({r[1] for r in rows[1:] if r[1] and not str(r[1]).endswith("Total") and not isinstance(r[2], str)})
assert len(subtotals) >= len(categories) > 1, (subtotals, categories)
assert len(ws._charts) == 1
PY
# Run again on the same folder, as a person does: its listing names this run's eight reports only.
listed() { sed -n '/^--- where the output went/,/^--- /{/^--- /d;p}' "$1" | grep -c ' -> '; }
[ "$(listed "$log")" -eq 8 ] || fail "the first run does not list its eight reports"
log2="$VYK_HOME/demo2.log"
bash examples/demo.sh "$build" > "$log2" 2>&1 || { cat "$log2"; echo "FAIL: the second demo ended with an error"; exit 1; }
[ "$(listed "$log2")" -eq 8 ] || { cat "$log2"; echo "FAIL: the second run lists other than its eight reports"; exit 1; }
echo "demo: 8 reports, outputs checked, the rerun lists its own eight"
