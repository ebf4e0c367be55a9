// Pivot tables in an Open XML package: the cache definition with its records, the table
// definition, and the relationships and content types that join them to the workbook and the
// sheet. The package writer knows no pivot tables, so they are added to the package it wrote.
#include "platform/office/pivot_parts.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "platform/office/xml_text.h"
#include "platform/office/zip_package.h"

namespace vyk::office {
namespace {

constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPkgRel = "http://schemas.openxmlformats.org/package/2006/relationships";

// Seventeen significant digits bring a double back to the same value when it is read. 30 gives
// "30" and 0.1 gives "0.10000000000000001"; the longest result, with sign and exponent, fits well
// within the 40 bytes.
std::string Number(double d) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
}

// Turns the object model's function codes into the markup's subtotal names. A code without a case
// here, -4157 among them, is written as a sum.
const char* SubtotalName(int function) {
    switch (function) {
    case -4112: return "count";
    case -4106: return "average";
    case -4136: return "max";
    case -4139: return "min";
    case -4149: return "product";
    case -4113: return "countNums";
    case -4155: return "stdDev";
    case -4156: return "stdDevp";
    case -4164: return "var";
    case -4165: return "varp";
    default: return "sum";
    }
}

// Built-in number format ids the table's data field may name.
int FormatId(const std::string& f) {
    // The text must match exactly: "#,##0" gives 3, while a format spelled in another way falls
    // through to 0, the general format.
    if (f == "0") return 1;
    if (f == "0.00") return 2;
    if (f == "#,##0") return 3;
    if (f == "#,##0.00") return 4;
    return 0;
}

// Returns the first part of exactly that name, or null. The pointer leads into the vector, so a
// push_back on parts may leave it dangling; look the part up again after adding one.
PackagePart* FindPart(std::vector<PackagePart>& parts, const std::string& name) {
    for (auto& p : parts)
        if (p.name == name) return &p;
    return nullptr;
}

// Adds a relationship to a .rels part (made when missing); returns its id.
std::string AddRelationship(std::vector<PackagePart>& parts, const std::string& relsName, const std::string& type,
                            const std::string& target) {
    PackagePart* rels = FindPart(parts, relsName);
    if (!rels) {
        parts.push_back({relsName, std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships xmlns=\"") +
                                       kPkgRel + "\"></Relationships>"});
        // Taken after the push_back, which may have moved the parts.
        rels = &parts.back();
    }
    // Finds the lowest free number: with rId1 and rId3 present the new id is rId2. The closing
    // quote belongs to the search text, so rId10 is not mistaken for rId1.
    int n = 1;
    while (rels->bytes.find("Id=\"rId" + std::to_string(n) + "\"") != std::string::npos) ++n;
    const std::string id = "rId" + std::to_string(n);
    // The new element goes in front of the closing tag, behind those already there. A part whose
    // root element is self-closed has no such tag and raises the error.
    const size_t end = rels->bytes.rfind("</Relationships>");
    if (end == std::string::npos) throw ModelError(1004, "Cannot write the pivot table.");
    rels->bytes.insert(end, "<Relationship Id=\"" + id + "\" Type=\"" + std::string(kRel) + "/" + type + "\" Target=\"" +
                                target + "\"/>");
    return id;
}

// Declares the type of one part. Unlike a .rels part, the content types part is not made when
// missing. Names in the package have no leading slash but need one here:
// "xl/pivotTables/pivotTable1.xml" is entered as "/xl/pivotTables/pivotTable1.xml".
void AddContentType(std::vector<PackagePart>& parts, const std::string& partName, const std::string& type) {
    PackagePart* ct = FindPart(parts, "[Content_Types].xml");
    if (!ct) throw ModelError(1004, "Cannot write the pivot table.");
    const size_t end = ct->bytes.rfind("</Types>");
    if (end == std::string::npos) throw ModelError(1004, "Cannot write the pivot table.");
    ct->bytes.insert(end, "<Override PartName=\"/" + partName + "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml." +
                              type + "+xml\"/>");
}

// What the cache says about one source column, gathered in one pass over its cells. Records and
// table items refer to a shared value by its index in items, so items must not be reordered once
// filled; sorting is done on a list of indexes.
struct CacheField {
    std::string name;
    bool shared = false;           // records name items by index
    std::vector<Value> items;      // shared items in order of first appearance
    // A boolean or an error value clears numbers and sets texts just as a string does. A blank
    // sets blanks alone, so a column of numbers with gaps still counts as numbers.
    bool numbers = true, texts = false, blanks = false;
    double minValue = 0, maxValue = 0;
};

// Returns items.size() when the value is absent, which the caller filling the list takes as "not
// yet there". The search is linear, so a column costs its rows times its distinct values.
size_t ItemIndex(const CacheField& f, const Value& v) {
    for (size_t i = 0; i < f.items.size(); ++i)
        if (SameValue(f.items[i], v)) return i;
    return f.items.size();
}

// The element depends on the type held: a blank gives <m/>, 30 gives <n v="30"/>, true gives <b
// v="1"/>. What is left must be a string, or std::get throws.
std::string ItemXml(const Value& v) {
    if (IsEmpty(v)) return "<m/>";
    if (const double* d = std::get_if<double>(&v)) return "<n v=\"" + Number(*d) + "\"/>";
    if (const bool* b = std::get_if<bool>(&v)) return std::string("<b v=\"") + (*b ? "1" : "0") + "\"/>";
    if (const auto* e = std::get_if<ErrorValue>(&v)) return "<e v=\"" + XmlEscape(e->text) + "\"/>";
    return "<s v=\"" + XmlEscape(std::get<std::string>(v)) + "\"/>";
}

} // namespace

// Works on the package in memory: each table's three parts are built and joined to their
// neighbours, then the workbook gets its list of caches, and one write at the end puts it back. An
// error raised before that write leaves the file as it was.
void AddPivotParts(const Book& book, const std::string& packagePath) {
    bool any = false;
    // Looked up before the package is read, so a book without pivot tables never has its file
    // opened.
    for (int i = 0; i < book.Count(); ++i) any |= !book.SheetAt(i)->PivotTables().empty();
    if (!any) return;
    std::vector<PackagePart> parts;
    if (!ReadPackage(packagePath, parts)) throw ModelError(1004, "Cannot write the pivot table.");

    std::string caches;
    int n = 0, worksheet = 0;
    for (int si = 0; si < book.Count(); ++si) {
        const Sheet& sheet = *book.SheetAt(si);
        if (sheet.GetKind() != Sheet::Kind::Worksheet) continue;
        // Counts worksheets alone, with or without tables, to name the sheet's .rels part below.
        // With a worksheet, a chart sheet and a second worksheet, the last is sheet2.xml; the
        // package has to number its parts the same way.
        ++worksheet;
        for (const PivotTable& t : sheet.PivotTables()) {
            // Runs through the whole book, not per sheet, because it names the parts and serves as
            // cacheId. Two tables over the same range still get a cache each.
            ++n;
            const std::string num = std::to_string(n);
            auto src = book.FindSheet(t.sourceSheet);
            if (!src) throw ModelError(1004, "Reference isn't valid.");

            // The cache: every source column, with shared items for the fields the table sorts by
            // and for texts, and one record per source row.
            std::vector<CacheField> fields;
            // Field c describes source column col1 + c, so t.fields must be in column order. Row
            // row1 holds the headings and is left out of the values.
            for (size_t c = 0; c < t.fields.size(); ++c) {
                CacheField f;
                f.name = t.fields[c].sourceName;
                const int col = t.source.col1 + static_cast<int>(c);
                bool first = true;
                for (int r = t.source.row1 + 1; r <= t.source.row2; ++r) {
                    const Value& v = src->GetValue(r, col);
                    if (IsEmpty(v)) f.blanks = true;
                    else if (const double* d = std::get_if<double>(&v)) {
                        // The first number sets both bounds. Starting from the initial 0 instead
                        // would give 30 and 10 a minimum of 0 rather than 10.
                        f.minValue = first ? *d : std::min(f.minValue, *d);
                        f.maxValue = first ? *d : std::max(f.maxValue, *d);
                        first = false;
                    } else {
                        f.numbers = false;
                        f.texts = true;
                    }
                    // A blank becomes an item too, so a record can point to it. West, East, West
                    // gives West index 0 and East index 1.
                    if (ItemIndex(f, v) == f.items.size()) f.items.push_back(v);
                }
                // Orientation 1 is the row axis and 2 the column axis, whose items the table
                // refers to by index. A purely numeric column off the axes keeps its values in the
                // records.
                f.shared = t.fields[c].orientation == 1 || t.fields[c].orientation == 2 || f.texts;
                fields.push_back(std::move(f));
            }
            // The fixed rId1 must be the id of the relationship to the records, which it is as the
            // first entry of this definition's own .rels part. refreshOnLoad asks the reading
            // program to rebuild the table on opening. recordCount leaves out the heading row:
            // A1:D8 gives 7.
            std::string def = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<pivotCacheDefinition xmlns=\"") +
                              kMain + "\" xmlns:r=\"" + kRel + "\" r:id=\"rId1\" refreshOnLoad=\"1\" createdVersion=\"3\" refreshedVersion=\"3\" minRefreshableVersion=\"3\" recordCount=\"" +
                              std::to_string(t.source.Rows() - 1) + "\"><cacheSource type=\"worksheet\"><worksheetSource ref=\"" +
                              AreaAddress(t.source, false) + "\" sheet=\"" + XmlEscape(t.sourceSheet) + "\"/></cacheSource><cacheFields count=\"" +
                              std::to_string(fields.size()) + "\">";
            for (const CacheField& f : fields) {
                def += "<cacheField name=\"" + XmlEscape(f.name) + "\" numFmtId=\"0\">";
                std::string attrs;
                if (f.numbers && !f.texts) {
                    attrs = " containsSemiMixedTypes=\"0\" containsString=\"0\" containsNumber=\"1\"";
                    // The bounds are left out when no number was met: either there are no rows, or
                    // the single distinct item is a blank. Values 30, blank and 10 give three
                    // items and the bounds 10 and 30.
                    if (!f.items.empty() && !(f.blanks && f.items.size() == 1))
                        attrs += " minValue=\"" + Number(f.minValue) + "\" maxValue=\"" + Number(f.maxValue) + "\"";
                }
                if (f.blanks) attrs += " containsBlank=\"1\"";
                if (f.shared) {
                    def += "<sharedItems" + attrs + " count=\"" + std::to_string(f.items.size()) + "\">";
                    for (const Value& v : f.items) def += ItemXml(v);
                    def += "</sharedItems>";
                } else {
                    def += "<sharedItems" + attrs + "/>";
                }
                def += "</cacheField>";
            }
            def += "</cacheFields></pivotCacheDefinition>";

            std::string rec = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<pivotCacheRecords xmlns=\"") + kMain +
                              "\" xmlns:r=\"" + kRel + "\" count=\"" + std::to_string(t.source.Rows() - 1) + "\">";
            // Visits the same cells as the pass that filled the items, so the index of a shared
            // value is found. A row of item 1 and the unshared amount 30 becomes <x v="1"/><n
            // v="30"/>.
            for (int r = t.source.row1 + 1; r <= t.source.row2; ++r) {
                rec += "<r>";
                for (size_t c = 0; c < fields.size(); ++c) {
                    const Value& v = src->GetValue(r, t.source.col1 + static_cast<int>(c));
                    rec += fields[c].shared ? "<x v=\"" + std::to_string(ItemIndex(fields[c], v)) + "\"/>" : ItemXml(v);
                }
                rec += "</r>";
            }
            rec += "</pivotCacheRecords>";

            // The table: its fields' axes with their items in the table's (sorted) order.
            auto sortedItems = [&](size_t c) {
                // Sorts indexes and leaves the items where they are, since the records already
                // point to them. Items West, East give the order 1, 0.
                std::vector<size_t> order(fields[c].items.size());
                for (size_t i = 0; i < order.size(); ++i) order[i] = i;
                std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
                    const Value& x = fields[c].items[a];
                    const Value& y = fields[c].items[b];
                    // Blanks go last; two blanks compare as equal, which the sort's ordering rule
                    // demands. Next come the types in the order of the variant, then numbers by
                    // value and the rest by text without regard to case. Texts that differ in case
                    // alone keep their order of appearance.
                    if (IsEmpty(x) || IsEmpty(y)) return !IsEmpty(x) && IsEmpty(y);
                    if (x.index() != y.index()) return x.index() < y.index();
                    if (const double* d = std::get_if<double>(&x)) return *d < std::get<double>(y);
                    std::string p = ValueText(x), q = ValueText(y);
                    // The cast to unsigned char is needed because toupper is undefined for a
                    // negative char, which a byte above 127 can be.
                    for (char& ch : p) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                    for (char& ch : q) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                    return p < q;
                });
                return order;
            };
            // Each is an index into t.fields; -1 means that the table has no such field and its
            // elements are left out below.
            int rowField = -1, colField = -1, dataField = -1;
            std::string pf;
            for (size_t c = 0; c < t.fields.size(); ++c) {
                const PivotField& f = t.fields[c];
                if (f.orientation == 1 || f.orientation == 2) {
                    (f.orientation == 1 ? rowField : colField) = static_cast<int>(c);
                    const auto order = sortedItems(c);
                    // The count has one more than the values, for the closing default item that
                    // stands for the subtotal: 3 regions give 4.
                    pf += std::string("<pivotField axis=\"") + (f.orientation == 1 ? "axisRow" : "axisCol") +
                          "\" compact=\"0\" outline=\"0\" showAll=\"0\"><items count=\"" + std::to_string(order.size() + 1) + "\">";
                    for (size_t i : order) pf += "<item x=\"" + std::to_string(i) + "\"/>";
                    pf += "<item t=\"default\"/></items></pivotField>";
                } else if (f.orientation == 4) {
                    dataField = static_cast<int>(c);
                    pf += "<pivotField dataField=\"1\" compact=\"0\" outline=\"0\" showAll=\"0\"/>";
                } else {
                    // A field the table does not use still needs its element, since pivotFields
                    // and cacheFields are matched by position.
                    pf += "<pivotField compact=\"0\" outline=\"0\" showAll=\"0\"/>";
                }
            }
            // Here an index is a position in the field's sorted item list, not in the cache, so it
            // simply counts up. An x without v means 0. Three regions give positions 0, 1 and 2
            // and the grand total, with a count of 4.
            auto axisItems = [&](int field) {
                std::string out;
                const size_t count = field >= 0 ? fields[static_cast<size_t>(field)].items.size() : 0;
                out += "<i><x/></i>";
                for (size_t i = 1; i < count; ++i) out += "<i><x v=\"" + std::to_string(i) + "\"/></i>";
                if (field >= 0) out += "<i t=\"grand\"><x/></i>";
                return std::make_pair(out, field >= 0 ? count + 1 : 1);
            };
            // cacheId must equal the one in the workbook's list of caches. firstDataRow and
            // firstDataCol are offsets from the corner of the output area: for a table at F1 the
            // data begins at G3.
            std::string table = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<pivotTableDefinition xmlns=\"") + kMain +
                                "\" name=\"" + XmlEscape(t.name) + "\" cacheId=\"" + num +
                                "\" applyNumberFormats=\"0\" applyBorderFormats=\"0\" applyFontFormats=\"0\" applyPatternFormats=\"0\" "
                                "applyAlignmentFormats=\"0\" applyWidthHeightFormats=\"1\" dataCaption=\"Data\" updatedVersion=\"3\" "
                                "minRefreshableVersion=\"3\" createdVersion=\"3\" useAutoFormatting=\"1\" itemPrintTitles=\"1\" indent=\"0\" "
                                "compact=\"0\" compactData=\"0\" gridDropZones=\"1\" outline=\"1\" outlineData=\"1\">"
                                "<location ref=\"" + AreaAddress(t.output, false) + "\" firstHeaderRow=\"1\" firstDataRow=\"2\" firstDataCol=\"1\"/>"
                                "<pivotFields count=\"" + std::to_string(t.fields.size()) + "\">" + pf + "</pivotFields>";
            // The schema fixes the order of the elements from here on: row fields and items,
            // column fields and items, data fields, style.
            if (rowField >= 0) {
                const auto [items, count] = axisItems(rowField);
                table += "<rowFields count=\"1\"><field x=\"" + std::to_string(rowField) + "\"/></rowFields><rowItems count=\"" +
                         std::to_string(count) + "\">" + items + "</rowItems>";
            }
            if (colField >= 0) {
                const auto [items, count] = axisItems(colField);
                table += "<colFields count=\"1\"><field x=\"" + std::to_string(colField) + "\"/></colFields><colItems count=\"" +
                         std::to_string(count) + "\">" + items + "</colItems>";
            }
            if (dataField >= 0) {
                // The name written is the field's caption, while fld points to the source column.
                // In A1:D8 an Amount in column D, shown as "Sum of Amount" with "#,##0", has fld 3
                // and numFmtId 3.
                const PivotField& f = t.fields[static_cast<size_t>(dataField)];
                table += "<dataFields count=\"1\"><dataField name=\"" + XmlEscape(f.name) + "\" fld=\"" + std::to_string(dataField) +
                         "\" subtotal=\"" + SubtotalName(f.function) + "\" baseField=\"0\" baseItem=\"0\" numFmtId=\"" +
                         std::to_string(FormatId(f.numberFormat)) + "\"/></dataFields>";
            }
            table += "<pivotTableStyleInfo name=\"PivotStyleLight16\" showRowHeaders=\"1\" showColHeaders=\"1\" showRowStripes=\"0\" "
                     "showColStripes=\"0\" showLastColumn=\"1\"/></pivotTableDefinition>";

            const std::string defName = "xl/pivotCache/pivotCacheDefinition" + num + ".xml";
            const std::string recName = "xl/pivotCache/pivotCacheRecords" + num + ".xml";
            const std::string tableName = "xl/pivotTables/pivotTable" + num + ".xml";
            parts.push_back({defName, def});
            parts.push_back({recName, rec});
            parts.push_back({tableName, table});
            // A target is relative to the folder of the part that owns the relationship: the
            // records lie beside their definition, while the table and the sheet have to go up one
            // folder first.
            AddRelationship(parts, "xl/pivotCache/_rels/pivotCacheDefinition" + num + ".xml.rels", "pivotCacheRecords",
                            "pivotCacheRecords" + num + ".xml");
            AddRelationship(parts, "xl/pivotTables/_rels/pivotTable" + num + ".xml.rels", "pivotCacheDefinition",
                            "../pivotCache/pivotCacheDefinition" + num + ".xml");
            AddRelationship(parts, "xl/worksheets/_rels/sheet" + std::to_string(worksheet) + ".xml.rels", "pivotTable",
                            "../pivotTables/pivotTable" + num + ".xml");
            // The workbook's .rels part can already hold other entries, so the id is not known
            // beforehand and is carried into the list of caches.
            const std::string cacheRel = AddRelationship(parts, "xl/_rels/workbook.xml.rels", "pivotCacheDefinition",
                                                         "pivotCache/pivotCacheDefinition" + num + ".xml");
            caches += "<pivotCache cacheId=\"" + num + "\" r:id=\"" + cacheRel + "\"/>";
            AddContentType(parts, defName, "pivotCacheDefinition");
            AddContentType(parts, recName, "pivotCacheRecords");
            AddContentType(parts, tableName, "pivotTable");
        }
    }
    PackagePart* wb = FindPart(parts, "xl/workbook.xml");
    const size_t end = wb ? wb->bytes.rfind("</workbook>") : std::string::npos;
    if (end == std::string::npos) throw ModelError(1004, "Cannot write the pivot table.");
    // One element holds the caches of the whole book, so it is inserted once, after the loop. Its
    // r:id needs the prefix r declared on the workbook's root element.
    wb->bytes.insert(end, "<pivotCaches>" + caches + "</pivotCaches>");
    if (!WritePackage(packagePath, parts)) throw ModelError(1004, "Cannot write the pivot table.");
}

} // namespace vyk::office
