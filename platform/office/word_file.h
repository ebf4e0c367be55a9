// Word-processor documents of the Word stand-in: the document as paragraphs of text, written as an
// Office Open XML document (WordprocessingML) and read back, and plain text files opened as
// documents.
//
// Stateless; safe across threads for different documents. Writing goes through a temporary in
// the target's folder that replaces the target only once complete, so a failed save leaves any
// earlier file as it was. A paragraph that holds Hebrew letters or a right-to-left mark is written
// as a right-to-left paragraph with right-to-left runs. Deliberate differences from the word
// processor: whatever the name or the format number, the file is Open XML (a word processor
// recognises it by its content, also under a ".doc" name); no binary or RTF format is written;
// reading keeps a document's text only (paragraphs, tabs, breaks), not its formatting.
#pragma once

#include <string>
#include <vector>

namespace vyk::office {

struct WordParagraph {
    std::string text;           // UTF-8; tabs as '\t', page breaks as '\f'
    bool rightToLeft = false;
};

struct WordDocument {
    std::vector<WordParagraph> paragraphs;
};

// True for text that a reader shows right to left: Hebrew letters or a right-to-left mark.
bool IsRightToLeftText(const std::string& utf8);

// Raises ModelError with Word's number and text when the file cannot be written.
void SaveWordFile(const WordDocument& document, const std::string& path);

// An Open XML document, or any other file as text (UTF-8 when it is valid UTF-8, else the ANSI
// code page), one paragraph per line. Raises ModelError when the file is missing or is a package
// that holds no document.
WordDocument LoadWordFile(const std::string& path);

} // namespace vyk::office
