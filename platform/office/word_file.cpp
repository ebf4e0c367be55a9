// Word documents written as Open XML packages and read back (see word_file.h).
#include "platform/office/word_file.h"

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/office/workbook_model.h"
#include "platform/office/xml_text.h"
#include "platform/office/zip_package.h"
#include "platform/win32/codepage.h"
#include "platform/win32/replace_file.h"

namespace vyk::office {
namespace {

namespace fs = std::filesystem;

// Turns Word documents into Open XML packages and back, with plain text as a second input form.
// Saving runs from paragraphs through ParagraphXml and DocumentXml to three package parts, which
// are zipped in memory before the path is checked and the file written. Loading picks its way by
// the first bytes: a zip goes to ParseDocumentXml, anything else to TextDocument. Writer and
// reader share the part name and the exact page-break element, so both sides must change together.
// The XML is scanned as text, not parsed as a tree, and Unescape undoes the escaping of each text
// element.
std::string Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const size_t semi = text.find(';', i);
        // An ampersand with no semicolon after it cannot be an entity, so the rest of the text is
        // kept as written.
        if (semi == std::string_view::npos) {
            out += text.substr(i);
            break;
        }
        const std::string_view entity = text.substr(i + 1, semi - i - 1);
        // The result is not scanned again, so "&amp;lt;" gives the text "&lt;" and not "<".
        if (entity == "amp") out += '&';
        else if (entity == "lt") out += '<';
        else if (entity == "gt") out += '>';
        else if (entity == "quot") out += '"';
        else if (entity == "apos") out += '\'';
        else if (!entity.empty() && entity[0] == '#') {
            // Decimal and hexadecimal forms meet here: "&#65;" and "&#x41;" both give 65, the
            // letter A.
            unsigned long code = 0;
            try {
                code = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X') ? std::stoul(std::string(entity.substr(2)), nullptr, 16)
                                                                                      : std::stoul(std::string(entity.substr(1)));
            } catch (...) {
                // std::stoul throws when there are no digits or the number overflows; the
                // replacement character then stands in and loading goes on.
                code = 0xFFFD;
            }
            // One UTF-16 unit holds at most 0xFFFF, so a larger code becomes U+FFFD too.
            out += vyk::codepage::Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(code <= 0xFFFF ? code : 0xFFFD)));
        } else {
            // An unknown entity stays as written, with its ampersand and semicolon.
            out += text.substr(i, semi - i + 1);
        }
        // Stops on the semicolon; the loop's own step moves past it.
        i = semi;
    }
    return out;
}

// The Override gives the document part its own type; without it the Default for "xml" would make
// it plain XML.
constexpr const char* kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "</Types>";
// Leads a reader from the package to its main part. The target must match the name SaveWordFile
// gives that part.
constexpr const char* kRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";

// Written by ParagraphXml and matched letter for letter by ParseDocumentXml; a break element
// spelled otherwise is not read as a page break.
constexpr std::string_view kPageBreak = "<w:br w:type=\"page\"/>";

// One paragraph; result texts keep their columns in a fixed-pitch font.
std::string ParagraphXml(const WordParagraph& p) {
    // Hebrew text makes the paragraph right-to-left even when the caller left the flag off.
    const bool rtl = p.rightToLeft || IsRightToLeftText(p.text);
    std::string run = "<w:rPr><w:rFonts w:ascii=\"Courier New\" w:hAnsi=\"Courier New\" w:cs=\"Courier New\"/>";
    if (rtl) run += "<w:rtl/>";
    run += "</w:rPr>";
    std::string out = "<w:p>";
    if (rtl) out += "<w:pPr><w:bidi/></w:pPr>";
    // Tabs stay tabs; a form feed of a formatted report becomes a page break.
    size_t start = 0;
    // Cuts the text at each tab or form feed. "A\tB" gives three runs: the text A, a tab, the text
    // B. Empty pieces get no run, so an empty text leaves a paragraph element without runs.
    for (;;) {
        const size_t mark = p.text.find_first_of("\t\f", start);
        const std::string_view piece = std::string_view(p.text).substr(start, mark == std::string::npos ? std::string::npos : mark - start);
        if (!piece.empty()) out += "<w:r>" + run + "<w:t xml:space=\"preserve\">" + XmlEscape(piece) + "</w:t></w:r>";
        if (mark == std::string::npos) break;
        out += "<w:r>" + run + (p.text[mark] == '\t' ? std::string("<w:tab/>") : std::string(kPageBreak)) + "</w:r>";
        start = mark + 1;
    }
    return out + "</w:p>";
}

// The section properties close the body after the last paragraph; a document without paragraphs
// still gets a complete body.
std::string DocumentXml(const WordDocument& d) {
    std::string body;
    for (const WordParagraph& p : d.paragraphs) body += ParagraphXml(p);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
           body + "<w:sectPr/></w:body></w:document>";
}

// The paragraphs of a document part: text of its w:t elements, tabs and breaks.
WordDocument ParseDocumentXml(const std::string& xml) {
    WordDocument d;
    size_t at = 0;
    for (;;) {
        // The search also hits longer names that begin the same way, so the character after "<w:p"
        // decides: only '>', a space or '/' marks a paragraph.
        size_t p = xml.find("<w:p", at);
        while (p != std::string::npos && xml.size() > p + 4 && xml[p + 4] != '>' && xml[p + 4] != ' ' && xml[p + 4] != '/')
            p = xml.find("<w:p", p + 4);  // <w:pPr>, <w:proofErr>
        if (p == std::string::npos) break;
        const size_t tagEnd = xml.find('>', p);
        if (tagEnd == std::string::npos) break;
        WordParagraph para;
        // A self-closing paragraph has no end tag of its own; searching for one would swallow the
        // next paragraph. It counts as an empty line.
        if (xml[tagEnd - 1] == '/') {
            d.paragraphs.push_back(para);
            at = tagEnd + 1;
            continue;
        }
        size_t end = xml.find("</w:p>", tagEnd);
        // Without an end tag the paragraph runs to the end of the part, and the next search starts
        // past the end and stops the loop.
        if (end == std::string::npos) end = xml.size();
        const std::string_view body = std::string_view(xml).substr(tagEnd + 1, end - tagEnd - 1);
        para.rightToLeft = body.find("<w:bidi") != std::string_view::npos;
        for (size_t i = 0; i < body.size();) {
            // The character after "<w:t" keeps out longer names such as "<w:tab" and "<w:tbl".
            if (body.compare(i, 4, "<w:t") == 0 && i + 4 < body.size() && (body[i + 4] == '>' || body[i + 4] == ' ')) {
                const size_t open = body.find('>', i);
                const size_t close = body.find("</w:t>", open);
                if (open == std::string_view::npos || close == std::string_view::npos) break;
                para.text += Unescape(body.substr(open + 1, close - open - 1));
                // Six is the length of "</w:t>". Jumping past the element keeps its content from
                // being scanned as markup.
                i = close + 6;
            } else if (body.compare(i, 6, "<w:tab") == 0 && (body[i + 6] == '/' || body[i + 6] == ' ')) {
                para.text += '\t';
                i += 6;
            } else if (body.substr(i).starts_with(kPageBreak)) {
                para.text += '\f';
                i += kPageBreak.size();
            } else {
                ++i;
            }
        }
        d.paragraphs.push_back(std::move(para));
        at = end + 6;
    }
    return d;
}

WordDocument TextDocument(std::string bytes) {
    // Must come before the split, so that each line and the right-to-left test work on UTF-8.
    if (!vyk::codepage::IsValidUtf8(bytes)) bytes = vyk::codepage::AnsiToUtf8(bytes);
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    WordDocument d;
    size_t start = 0;
    // A final newline adds no paragraph, but a blank line in between does: "a\r\n\r\nb\n" gives
    // "a", "" and "b". An empty file gives no paragraphs.
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        d.paragraphs.push_back({line, IsRightToLeftText(line)});
        start = end + 1;
    }
    return d;
}

} // namespace

// Looks at byte pairs and stops at the first hit, so one Hebrew letter in a long Latin line is
// enough.
bool IsRightToLeftText(const std::string& utf8) {
    // Hebrew block U+0590..U+05FF is D6 90 .. D7 BF; U+200F is E2 80 8F.
    for (size_t i = 0; i + 1 < utf8.size(); ++i) {
        // A plain char may be signed, and the comparisons with values above 0x7F would then fail;
        // hence the casts.
        const auto b = static_cast<unsigned char>(utf8[i]), n = static_cast<unsigned char>(utf8[i + 1]);
        if ((b == 0xD6 && n >= 0x90) || b == 0xD7) return true;
        if (b == 0xE2 && n == 0x80 && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 2]) == 0x8F) return true;
    }
    return false;
}

void SaveWordFile(const WordDocument& document, const std::string& path) {
    // These names are tied to the content types, to the relationship's target and to the part
    // LoadWordFile looks for.
    const std::vector<PackagePart> parts{{"[Content_Types].xml", kContentTypes},
                                         {"_rels/.rels", kRels},
                                         {"word/document.xml", DocumentXml(document)}};
    const std::string bytes = PackageBytes(parts);
    // Empty bytes mean that no package could be built; this is raised before the target is
    // touched.
    if (bytes.empty()) throw ModelError(5096, "Word cannot save this document because it is too large.");
    std::error_code ec;
    // Names Windows refuses are refused here too, so a document saved here opens there.
    if (path.empty() || fs::path(path).filename().string().find_first_of("*?\"<>|:") != std::string::npos ||
        fs::is_directory(path, ec) || !fs::is_directory(fs::path(path).parent_path().empty() ? fs::path(".") : fs::path(path).parent_path(), ec))
        throw ModelError(5152, "This is not a valid file name.\r\rTry one or more of the following:\r* Check the path to "
                               "make sure it was typed correctly.\r* Select a file from the list of files and folders.");
    if (!vyk::file::WriteFileWhole(path, bytes)) {
        // Copied at once, because building the message could change errno.
        const int error = errno;
        if (error == EACCES || error == EPERM || error == EROFS)
            throw ModelError(5155, "Word cannot save this file because it is read-only or write-protected.\r(" + path + ")");
        throw ModelError(5153, "Word cannot complete the save due to a file permission error.\r(" + path + ")");
    }
}

// Goes by content, not by name: a package under a ".doc" name is read as a package, and a text
// file under any name as text.
WordDocument LoadWordFile(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        throw ModelError(5174, "This file could not be found.\r\rTry one or more of the following:\r* Check the spelling "
                               "of the name of the document.\r* Try a different file name.\r(" + path + ")");
    std::ifstream in(path, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    // The iterators read the buffer directly and leave the stream's flags alone, so this catches a
    // file that could not be opened.
    if (!in.good() && !in.eof()) throw ModelError(5174, "This file could not be found.\r(" + path + ")");
    // The signature of a zip's first local header; bytes that do not start with it are text.
    if (bytes.rfind("PK\x03\x04", 0) != 0) return TextDocument(std::move(bytes));
    std::vector<PackagePart> parts;
    if (ReadPackageBytes(bytes, parts))
        for (const PackagePart& p : parts)
            if (p.name == "word/document.xml") return ParseDocumentXml(p.bytes);
    // Reached both when the package cannot be read and when it has no document part.
    throw ModelError(5792, "The file appears to be corrupted.\r(" + path + ")");
}

} // namespace vyk::office
