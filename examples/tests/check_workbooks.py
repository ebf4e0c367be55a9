#!/usr/bin/env python3
"""Every export layout run through vykbv from a run list into real files, twice into the same file,
and the workbooks opened by LibreOffice headless, as a person would open them.

On a fresh machine folder set up as the README says, a favourites file of one report per layout
(sorting, subtotals, report breaks, pivot tables with and without charts, summary sheets, every
chart type, Excel and Sprelli) is imported, and a run list of them runs twice. The second run's
workbooks must equal the first's. LibreOffice (its own profile, set to recompute every formula on
load, one start for all files) converts each to an OpenDocument spreadsheet and each sheet to CSV;
then no cell holds an error value, every total equals the SQL's own total over the same rows, the
headings are in place, no sheet is left empty, and every chart stands over rows that show, clear
of any filled cell, with its series (or slices) drawn in colours of their own.

Arguments: the source folder, the build folder.
"""
import csv
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile
from collections import defaultdict

source_dir, build_dir = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vykmachine import sample_server  # noqa: E402

bin_dir = os.path.join(build_dir, "bin")
failures = []


def fail(text):
    failures.append(text)
    print("FAIL:", text)


NS = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
    "svg": "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "chart": "urn:oasis:names:tc:opendocument:xmlns:chart:1.0",
    "calcext": "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0",
    "xlink": "http://www.w3.org/1999/xlink",
}


def q(name):
    prefix, local = name.split(":")
    return "{%s}%s" % (NS[prefix], local)


# --- the layouts ------------------------------------------------------------------------------

REGIONAL = "Q.REGIONAL_SALES"       # CITY, CATEGORY, VALUE
BY_CATEGORY = "Q.SALES_BY_CATEGORY"  # CATEGORY, UNITS, VALUE

# name, target, query, kind, aggregate, chart type (-1 none), columns 1 to 3
LAYOUTS = [
    ("x_pie", "Excel", BY_CATEGORY, 0, 0, 9, (0, 2, -1)),
    ("x_area", "Excel", BY_CATEGORY, 0, 0, 5, (0, 1, -1)),
    ("x_area3d", "Excel", BY_CATEGORY, 0, 0, 0, (0, 2, -1)),
    ("x_line3d", "Excel", BY_CATEGORY, 0, 0, 3, (0, 2, -1)),
    ("x_subtotals_column", "Excel", REGIONAL, 1, 0, 7, (1, 2, -1)),
    ("x_subtotals_column3d", "Excel", REGIONAL, 1, 0, 2, (1, 2, -1)),
    ("x_breaks_bar", "Excel", REGIONAL, 2, 0, 6, (0, 1, 2)),
    ("x_breaks_bar3d", "Excel", REGIONAL, 2, 0, 1, (0, 1, 2)),
    ("x_pivot", "Excel", REGIONAL, 3, 0, -1, (0, 1, 2)),
    ("x_pivot_line", "Excel", REGIONAL, 3, 0, 8, (0, 1, 2)),
    ("x_pivot_pie3d", "Excel", REGIONAL, 3, 0, 4, (0, 1, 2)),
    ("s_pie", "Sprelli", BY_CATEGORY, 0, 0, 9, (2, 0, -1)),
    ("s_area", "Sprelli", BY_CATEGORY, 0, 0, 5, (2, 0, -1)),
    ("s_bar", "Sprelli", BY_CATEGORY, 0, 0, 6, (1, 0, -1)),
    ("s_column", "Sprelli", BY_CATEGORY, 0, 0, 7, (2, 0, -1)),
    ("s_line", "Sprelli", BY_CATEGORY, 0, 0, 8, (2, 0, -1)),
    ("s_area3d", "Sprelli", BY_CATEGORY, 0, 0, 0, (2, 0, -1)),
    ("s_bar3d", "Sprelli", BY_CATEGORY, 0, 0, 1, (2, 0, -1)),
    ("s_breaks_one", "Sprelli", REGIONAL, 1, 0, -1, (1, 2, -1)),
    ("s_breaks_one_count", "Sprelli", REGIONAL, 1, 1, -1, (1, 2, -1)),
    ("s_breaks_one_avg", "Sprelli", REGIONAL, 1, 4, -1, (1, 2, -1)),
    ("s_breaks_two", "Sprelli", REGIONAL, 2, 0, -1, (0, 1, 2)),
    ("s_breaks_one_column", "Sprelli", REGIONAL, 1, 0, 7, (1, 2, -1)),
    ("s_breaks_two_bar", "Sprelli", REGIONAL, 2, 0, 6, (0, 1, 2)),
    ("s_summary", "Sprelli", REGIONAL, 3, 0, -1, (0, 1, 2)),
    ("s_summary_pie3d", "Sprelli", REGIONAL, 3, 0, 4, (0, 1, 2)),
    ("s_summary_column3d", "Sprelli", REGIONAL, 3, 0, 2, (0, 1, 2)),
    ("s_summary_line3d", "Sprelli", REGIONAL, 3, 0, 3, (0, 1, 2)),
]
# Reports with the default formatting, the product's text report imported: name, target, query.
FORMATTED = [
    ("x_formatted", "Excel", BY_CATEGORY),
]
EXT = {"Excel": ".xls", "Sprelli": ".spr"}


OUTPUTS = [(l[0], l[1]) for l in LAYOUTS] + [(f[0], f[1]) for f in FORMATTED]


def favourites_file(out_dir):
    lines = ["Control VORP 0", "Quillon Software", "OverWrite", "True"]
    for i, (name, app, query, kind, aggregate, chart, cols) in enumerate(LAYOUTS, 1):
        values = [
            ("Key", "++*??%d" % (100 + i)), ("Description", name), ("Server", "SAMPLE"), ("Query", query),
            ("UseForm", "2"), ("Application", app), ("bUseFile", "1"),
            ("FileLocation", os.path.join(out_dir, name + EXT[app])), ("OverWrite", "1"), ("bViewFile", "0"),
            ("ChartOptData", str(kind)), ("ChartOptCalc", str(aggregate)),
            ("ChartChkChart", "1" if chart >= 0 else "0"), ("ChartCmbChart", str(max(chart, 0))),
            ("ChartCmbCol11", str(cols[0])), ("ChartCmbCol12", str(cols[1])), ("ChartCmbCol13", str(cols[2])),
            ("Parent", "++FAV"),
        ]
        for k, v in values:
            lines += [k, v]
    for i, (name, app, query) in enumerate(FORMATTED, 1):
        values = [
            ("Key", "++*??%d" % (200 + i)), ("Description", name), ("Server", "SAMPLE"), ("Query", query),
            ("UseForm", "1"), ("Application", app), ("bUseFile", "1"),
            ("FileLocation", os.path.join(out_dir, name + EXT[app])), ("OverWrite", "1"), ("bViewFile", "0"),
            ("Parent", "++FAV"),
        ]
        for k, v in values:
            lines += [k, v]
    return "\r\n".join(lines) + "\r\n"


def run(args, env, timeout=600):
    r = subprocess.run(args, env=env, capture_output=True, text=True, timeout=timeout)
    return r.returncode, r.stdout + r.stderr


# --- the SQL's own totals -----------------------------------------------------------------------

def query_rows(con, name):
    text = open(os.path.join(source_dir, "examples/sampleserver/catalogue", name + ".qry"), encoding="utf-8").read()
    sql = "\n".join(l for l in text.splitlines() if not l.startswith("--"))
    return con.execute(sql).fetchall()


# --- LibreOffice --------------------------------------------------------------------------------

RECALC = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema"
 xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="ODFRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
"""


def libreoffice(files, fmt, out_dir, profile):
    """One LibreOffice start converting every file; bounded in time."""
    os.makedirs(out_dir, exist_ok=True)
    args = ["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--norestore",
            "--convert-to", fmt, "--outdir", out_dir] + files
    try:
        r = subprocess.run(args, capture_output=True, text=True, timeout=240)
    except subprocess.TimeoutExpired:
        raise SystemExit("FAIL: LibreOffice did not finish converting in 240 s")
    if r.returncode != 0:
        raise SystemExit("FAIL: LibreOffice ended with %d: %s" % (r.returncode, r.stderr))


def length_in(text):
    for unit, factor in (("in", 1.0), ("cm", 1 / 2.54), ("mm", 1 / 25.4), ("pt", 1 / 72.0)):
        if text.endswith(unit):
            return float(text[: -len(unit)]) * factor
    return float(text)


class OdsSheet:
    def __init__(self, name):
        self.name = name
        self.cells = {}           # (row, col) 1-based -> (text, value or None, error)
        self.row_heights = {}     # row -> inches (0 when hidden)
        self.col_widths = {}      # col -> inches
        self.frames = []          # (x, y, width, height, object path)

    def text(self, r, c):
        return self.cells.get((r, c), ("", None, False))[0]

    def value(self, r, c):
        return self.cells.get((r, c), ("", None, False))[1]

    def col_x(self, c):
        return sum(self.col_widths.get(i, 0.889) for i in range(1, c))

    def row_y(self, r):
        return sum(self.row_heights.get(i, 0.178) for i in range(1, r))


def read_ods(path):
    z = zipfile.ZipFile(path)
    root = ET.fromstring(z.read("content.xml"))
    col_styles, row_styles = {}, {}
    for st in root.iter(q("style:style")):
        props = st.find(q("style:table-column-properties"))
        if props is not None and props.get(q("style:column-width")):
            col_styles[st.get(q("style:name"))] = length_in(props.get(q("style:column-width")))
        props = st.find(q("style:table-row-properties"))
        if props is not None and props.get(q("style:row-height")):
            row_styles[st.get(q("style:name"))] = length_in(props.get(q("style:row-height")))
    sheets = []
    for table in root.iter(q("table:table")):
        sheet = OdsSheet(table.get(q("table:name")))
        sheets.append(sheet)
        col = 1
        for column in table.iter(q("table:table-column")):
            n = int(column.get(q("table:number-columns-repeated"), "1"))
            width = col_styles.get(column.get(q("table:style-name")), 0.889)
            for _ in range(min(n, 1024)):
                sheet.col_widths[col] = width
                col += 1
        row = 1
        for tr in table.iter(q("table:table-row")):
            n = int(tr.get(q("table:number-rows-repeated"), "1"))
            hidden = tr.get(q("table:visibility"), "visible") != "visible"
            height = 0 if hidden else row_styles.get(tr.get(q("table:style-name")), 0.178)
            for rr in range(row, row + min(n, 2048)):
                sheet.row_heights[rr] = height
            c = 1
            for cell in tr:
                if cell.tag not in (q("table:table-cell"), q("table:covered-table-cell")):
                    continue
                m = int(cell.get(q("table:number-columns-repeated"), "1"))
                texts = "\n".join("".join(p.itertext()) for p in cell.findall(q("text:p")))
                value = cell.get(q("office:value"))
                error = cell.get(q("calcext:value-type")) == "error" or texts.startswith("Err:") or texts in (
                    "#NAME?", "#VALUE!", "#REF!", "#DIV/0!", "#N/A", "#NUM!", "#NULL!")
                if texts or value is not None:
                    for cc in range(c, c + min(m, 1024)):
                        sheet.cells[(row, cc)] = (texts, float(value) if value is not None else None, error)
                for frame in cell.iter(q("draw:frame")):
                    obj = frame.find(q("draw:object"))
                    if obj is not None:
                        # A frame anchored to a cell stands at its offsets from that cell.
                        sheet.frames.append(frame_of(frame, obj, (row, c)))
                c += m
            row += n
        shapes = table.find(q("table:shapes"))
        if shapes is not None:
            for frame in shapes.iter(q("draw:frame")):
                obj = frame.find(q("draw:object"))
                if obj is not None:
                    sheet.frames.append(frame_of(frame, obj, None))
    for sheet in sheets:
        sheet.frames = [(sheet.col_x(at[1]) + x if at else x, sheet.row_y(at[0]) + y if at else y, w, h, href)
                        for (x, y, w, h, href, at) in sheet.frames]
    return z, sheets


def frame_of(frame, obj, at):
    href = obj.get(q("xlink:href")).lstrip("./")
    return (length_in(frame.get(q("svg:x"), "0in")), length_in(frame.get(q("svg:y"), "0in")),
            length_in(frame.get(q("svg:width"), "0in")), length_in(frame.get(q("svg:height"), "0in")), href, at)


def axis_title(croot, dimension):
    for a in croot.iter(q("chart:axis")):
        if a.get(q("chart:dimension")) == dimension:
            t = a.find(q("chart:title"))
            return "".join(t.itertext()).strip() if t is not None else None
    return None


def check_chart(name, z, sheet, frame, titles=None):
    x, y, w, h, href = frame
    if w < 2.0 or h < 1.5:
        fail("%s: the chart on %s is %.2f by %.2f inches: squashed" % (name, sheet.name, w, h))
    # The rows and columns it covers, from LibreOffice's own widths and heights.
    rows = [r for r in range(1, 2048) if sheet.row_y(r) < y + h and sheet.row_y(r) + sheet.row_heights.get(r, 0.178) > y]
    visible = [r for r in rows if sheet.row_heights.get(r, 0.178) > 0]
    cols = [c for c in range(1, 512) if sheet.col_x(c) < x + w and sheet.col_x(c) + sheet.col_widths.get(c, 0.889) > x]
    if not visible:
        fail("%s: the chart on %s stands over no row that shows" % (name, sheet.name))
    covered = sorted((r, c) for (r, c) in sheet.cells if r in rows and c in cols and sheet.row_heights.get(r, 0.178) > 0)
    if covered:
        r, c = covered[0]
        fail("%s: the chart on %s covers filled cells, first row %d column %d (%r)" % (name, sheet.name, r, c, sheet.text(r, c)))
    croot = ET.fromstring(z.read(href + "/content.xml"))
    fills = {}
    for st in croot.iter(q("style:style")):
        g = st.find(q("style:graphic-properties"))
        if g is not None and g.get(q("draw:fill-color")):
            fills[st.get(q("style:name"))] = g.get(q("draw:fill-color")).lower()
    series = list(croot.iter(q("chart:series")))
    if not series:
        fail("%s: the chart on %s has no series" % (name, sheet.name))
        return
    chart_class = croot.find(".//" + q("chart:chart")).get(q("chart:class"))
    colours = []
    if len(series) > 1:
        colours = [fills.get(s.get(q("chart:style-name"))) for s in series]
    elif chart_class == "chart:circle":
        # A pie's slices are the points of its one series.
        points = []
        for p in series[0].findall(q("chart:data-point")):
            points += [p.get(q("chart:style-name"))] * int(p.get(q("chart:repeated"), "1"))
        colours = [fills.get(p) for p in points]
    if len(colours) > 1 and (None in colours or len(set(colours)) < 2):
        fail("%s: the chart's %d series or slices are not told apart: %s" % (name, len(colours), colours))
    if chart_class != "chart:circle":
        x_axis = [a for a in croot.iter(q("chart:axis")) if a.get(q("chart:dimension")) == "x"]
        if not x_axis or x_axis[0].find(q("chart:categories")) is None:
            fail("%s: the chart's category axis has no labels" % name)
        if titles:
            got = (axis_title(croot, "x"), axis_title(croot, "y"))
            if got != titles:
                fail("%s: the category and value axes are titled %s, not %s" % (name, got, titles))


def number(text):
    try:
        return float(text.replace(",", "").replace("(", "-").replace(")", ""))
    except ValueError:
        return None


def close(a, b):
    return a is not None and b is not None and abs(a - b) < 0.005 * max(1.0, abs(b))


def check_layout(layout, sheets, z, csv_rows, con):
    name, app, query, kind, aggregate, chart, cols = layout
    data = query_rows(con, query)
    headings = {REGIONAL: ["CITY", "CATEGORY", "VALUE"], BY_CATEGORY: ["CATEGORY", "UNITS", "VALUE"]}[query]
    by_name = {s.name: s for s in sheets}
    result = by_name.get("VYK")
    if result is None:
        fail("%s: no sheet VYK among %s" % (name, [s.name for s in sheets]))
        return
    for s in sheets:
        if not s.cells:
            fail("%s: the sheet %s is empty" % (name, s.name))
        for (r, c), (t, v, err) in s.cells.items():
            if err:
                fail("%s: sheet %s row %d column %d shows the error %s" % (name, s.name, r, c, t))
    for sheet_name, rows in csv_rows.items():
        for row in rows:
            for cell in row:
                if cell.startswith("Err:") or cell in ("#NAME?", "#VALUE!", "#REF!", "#DIV/0!", "#N/A"):
                    fail("%s: the CSV of %s holds %s" % (name, sheet_name, cell))
    got = [result.text(1, c) for c in range(1, 4)]
    if got != headings:
        fail("%s: the headings read %s, not %s" % (name, got, headings))
    total = sum(r[2] for r in data)
    count = len(data)
    sums = defaultdict(float)
    counts = defaultdict(int)
    key = {1: 1, 2: 0}.get(kind, 0)
    for r in data:
        sums[r[key]] += r[2]
        counts[r[key]] += 1
    expected = {0: (sums, total), 1: (counts, count),
                4: ({k: sums[k] / counts[k] for k in sums}, total / max(count, 1))}[aggregate]
    if kind == 1 and app == "Excel":
        # Excel's subtotal rows: "<category> Total" and "Grand Total" in the grouping column.
        seen = {}
        for (r, c), (t, v, err) in result.cells.items():
            if c == 2 and t.endswith(" Total"):
                seen[t[:-6]] = result.value(r, 3)
        if not close(seen.get("Grand"), total):
            fail("%s: the grand total is %s, the SQL's %s" % (name, seen.get("Grand"), total))
        for k, v in sums.items():
            if not close(seen.get(k), v):
                fail("%s: the total of %s is %s, the SQL's %s" % (name, k, seen.get(k), v))
    if kind in (1, 2) and (app == "Sprelli" or kind == 2):
        # Break rows: a caption right of the block; the label in the grouping column.
        grand = {"Excel": "סיכום כולל של", "Sprelli": "סיכום כולל של"}[app]
        group = "סיכום הקבצה" if kind == 2 else "סיכום בינויים"
        grand_rows = [r for (r, c) in result.cells if c == 4 and result.text(r, 4).startswith(grand)]
        group_rows = [r for (r, c) in result.cells if c == 4 and result.text(r, 4).startswith(group)]
        if len(grand_rows) != 1:
            fail("%s: %d grand total rows" % (name, len(grand_rows)))
        else:
            if not close(result.value(grand_rows[0], 3), expected[1]):
                fail("%s: the grand total is %s, the SQL's %s" % (name, result.value(grand_rows[0], 3), expected[1]))
        found = {result.text(r, key + 1): result.value(r, 3) for r in group_rows}
        if set(found) != set(expected[0]):
            fail("%s: break rows for %s, the SQL's groups %s" % (name, sorted(found), sorted(expected[0])))
        for k, v in expected[0].items():
            if k in found and not close(found[k], v):
                fail("%s: the total of %s is %s, the SQL's %s" % (name, k, found[k], v))
        # A total shows the decimals its rows carry: 132.3 is not shown as 132.
        for r in grand_rows + group_rows:
            shown, v = number(result.text(r, 3)), result.value(r, 3)
            if v is not None and (shown is None or abs(shown - v) > 0.005):
                fail("%s: the total %s in row %d is shown as %r" % (name, v, r, result.text(r, 3)))
    if kind == 3 and app == "Excel":
        pivot_values = [v for (r, c), (t, v, err) in result.cells.items() if c > 4 and v is not None]
        if not pivot_values or not close(max(pivot_values), total):
            fail("%s: the pivot's grand total is %s, the SQL's %s" % (name, max(pivot_values or [None]), total))
    if kind == 3 and app == "Sprelli":
        summary = [s for s in sheets if s.name != "VYK"]
        if len(summary) != 1:
            fail("%s: %d summary sheets: %s" % (name, len(summary), [s.name for s in summary]))
        else:
            s = summary[0]
            labels = [r for (r, c) in s.cells if c == 1 and s.text(r, 1) == "סך הכל"]
            if len(labels) != 1:
                fail("%s: the summary has %d total rows" % (name, len(labels)))
            else:
                last_col = max(c for (r, c) in s.cells if r == 2)
                if not close(s.value(labels[0], last_col), total):
                    fail("%s: the summary's total is %s, the SQL's %s" % (name, s.value(labels[0], last_col), total))
                for r in range(3, labels[0]):
                    city = s.text(r, 1)
                    if city in sums and not close(s.value(r, last_col), sums[city]):
                        fail("%s: the summary's total of %s is %s, the SQL's %s" % (name, city, s.value(r, last_col), sums[city]))
    frames = [(s, f) for s in sheets for f in s.frames]
    wants_chart = chart >= 0
    if wants_chart and len(frames) != 1:
        fail("%s: %d charts, one expected" % (name, len(frames)))
    if not wants_chart and frames:
        fail("%s: a chart where none was asked for" % name)
    titles = None
    if app == "Excel" and kind in (0, 1, 2) and chart not in (4, 9):
        # The category axis is named after the grouping column, the value axis after the values.
        titles = (headings[cols[0]], headings[cols[2] if kind == 2 else cols[1]])
    for s, f in frames:
        check_chart(name, z, s, f, titles)


def shown_width(text):
    """Inches that a number's text needs in the default font, digits at their full width."""
    return sum(0.039 if ch in ",.()- " else 0.078 for ch in text) + 0.03


def check_formatted(name, sheets, data):
    """A formatted report: its numbers all there, each in a column wide enough to show it
    (a narrower one shows "###")."""
    sheet = next((s for s in sheets if s.name == "VYK"), sheets[0] if sheets else None)
    if sheet is None:
        fail("%s: no sheet" % name)
        return
    values = [v for (t, v, err) in sheet.cells.values() if v is not None]
    for row in data:
        for want in row[1:]:
            if not any(close(v, float(want)) for v in values):
                fail("%s: no cell holds the value %s of %s" % (name, want, row[0]))
    for (r, c), (t, v, err) in sorted(sheet.cells.items()):
        if v is None or not t:
            continue
        width = sheet.col_widths.get(c, 0.889)
        if width < shown_width(t):
            fail("%s: column %d is %.2f in wide, its value %r in row %d needs %.2f in (shown as ###)"
                 % (name, c, width, t, r, shown_width(t)))
            break


def package_parts(path):
    with zipfile.ZipFile(path) as z:
        # The package's own time stamp is the one part a second run writes anew.
        return {n: z.read(n) for n in z.namelist() if n != "docProps/core.xml"}


def main():
    home = tempfile.mkdtemp(prefix="vyk-workbooks-")
    try:
        env = dict(os.environ, VYK_HOME=home, VYK_HEADLESS="1")
        out_dir = os.path.join(home, "output")
        os.makedirs(out_dir)
        rc, text = run([os.path.join(bin_dir, "vykwin"), "/regserver"], env)
        if rc != 0:
            raise SystemExit("FAIL: vykwin /regserver: " + text)
        for server in ("excel_server", "vykexcel_server", "sprelli_server", "vyksprelli_server", "vyksiexe_server"):
            rc, text = run([os.path.join(bin_dir, "vykregsvr"), os.path.join(build_dir, "lib", "lib%s.so" % server)], env)
            if rc != 0:
                raise SystemExit("FAIL: registering %s: %s" % (server, text))
        fav = os.path.join(home, "layouts.vkf")
        with open(fav, "w", encoding="utf-8", newline="") as f:
            f.write(favourites_file(out_dir))
        rc, text = run([os.path.join(bin_dir, "vykbv"), fav], env)
        if rc != 0:
            raise SystemExit("FAIL: importing the favourites ended with %d: %s" % (rc, text))
        run_list = os.path.join(home, "layouts.VKS")
        with open(run_list, "w", encoding="utf-8") as f:
            f.write("\n".join(name for name, app in OUTPUTS) + "\n")
        firsts = {}
        for attempt in (1, 2):
            rc, text = run([os.path.join(bin_dir, "vykbv"), run_list], env)
            if rc != 0:
                raise SystemExit("FAIL: run %d of the run list ended with %d:\n%s" % (attempt, rc, text[-4000:]))
            for name, app in OUTPUTS:
                path = os.path.join(out_dir, name + EXT[app])
                if not os.path.isfile(path):
                    fail("%s: run %d made no file" % (name, attempt))
                    continue
                parts = package_parts(path)
                if attempt == 1:
                    firsts[name] = parts
                elif parts != firsts.get(name):
                    changed = sorted(n for n in set(parts) | set(firsts[name]) if parts.get(n) != firsts[name].get(n))
                    fail("%s: the second run's workbook differs from the first's in %s" % (name, changed))
        # What a person opens: LibreOffice, one start per format for every file.
        look = os.path.join(home, "look")
        os.makedirs(look)
        copies = []
        for name, app in OUTPUTS:
            src = os.path.join(out_dir, name + EXT[app])
            if os.path.isfile(src):
                dst = os.path.join(look, name + (".xlsx" if app == "Excel" else ".ods"))
                shutil.copy(src, dst)
                copies.append(dst)
        profile = os.path.join(home, "lo-profile")
        os.makedirs(os.path.join(profile, "user"))
        with open(os.path.join(profile, "user", "registrymodifications.xcu"), "w") as f:
            f.write(RECALC)
        libreoffice(copies, "ods", os.path.join(home, "ods"), profile)
        libreoffice(copies, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1",
                    os.path.join(home, "csv"), profile)
        con = sample_server(home)
        for layout in LAYOUTS:
            converted = os.path.join(home, "ods", layout[0] + ".ods")
            if not os.path.isfile(converted):
                fail("%s: LibreOffice did not open it" % layout[0])
                continue
            z, sheets = read_ods(converted)
            csv_rows = {}
            for path in glob.glob(os.path.join(home, "csv", layout[0] + "-*.csv")):
                with open(path, encoding="utf-8", newline="") as f:
                    csv_rows[os.path.basename(path)] = list(csv.reader(f))
            if not csv_rows:
                fail("%s: no sheet converted to CSV" % layout[0])
            check_layout(layout, sheets, z, csv_rows, con)
        for name, app, query in FORMATTED:
            converted = os.path.join(home, "ods", name + ".ods")
            if not os.path.isfile(converted):
                fail("%s: LibreOffice did not open it" % name)
                continue
            z, sheets = read_ods(converted)
            check_formatted(name, sheets, query_rows(con, query))
    finally:
        if os.environ.get("VYK_KEEP_WORKBOOKS"):
            print("kept in", home)
        else:
            shutil.rmtree(home, ignore_errors=True)
    if failures:
        print("%d failures" % len(failures))
        sys.exit(1)
    print("%d layouts: run twice alike, opened by LibreOffice, totals and charts as asked" % len(LAYOUTS))


main()
