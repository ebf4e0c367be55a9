# What the read-back scripts of the outputs share: a text output's text, and an OpenDocument
# spreadsheet's first sheet as rows of cell values, read as a spreadsheet program reads them.
def text_of(path):
    data = open(path, "rb").read()
    if data.startswith(b"\xef\xbb\xbf"):
        return data[3:].decode("utf-8")
    return data.decode("cp1255")


def ods_rows(path, repeats=50):
    # A cell repeated across the rest of its row is taken `repeats` times at most.
    from odf.opendocument import load
    from odf.table import Table, TableRow, TableCell
    from odf.text import P
    from odf import teletype
    table = load(path).spreadsheet.getElementsByType(Table)[0]
    rows = []
    for row in table.getElementsByType(TableRow):
        cells = []
        for cell in row.getElementsByType(TableCell):
            repeat = int(cell.getAttribute("numbercolumnsrepeated") or 1)
            kind = cell.getAttribute("valuetype")
            if kind == "float":
                value = float(cell.getAttribute("value"))
            elif kind:
                value = "\n".join(teletype.extractText(p) for p in cell.getElementsByType(P))
            else:
                value = None
            cells.extend([value] * min(repeat, repeats))
        rows.append(cells)
    return rows
