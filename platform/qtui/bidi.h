// Left-to-right runs (Latin names, file patterns, paths, English sentences) held apart inside
// right-to-left text where it is drawn, so each reads as written; the texts themselves, used byte
// for byte elsewhere, are never changed.
#pragma once

#include <QString>

namespace qtui {

// The text with each left-to-right run of every line in a bidi isolate (U+2066 .. U+2069). A run
// is a stretch of words that hold Latin letters and no right-to-left ones, with the neutral words
// (numbers, dashes) between them, the punctuation inside and before them ("(*.vkf)" whole, a
// path), and the numbers that start the line before it ("19 Dec 2026"). Where the line ends with
// the run, the run takes what ends it (a sentence's full stop, "Level 2"); before more
// right-to-left text, the punctuation after its last letter is that text's ("Vyk: להמשיך?"), but
// for the brackets that close what the run opened. A line that already carries explicit direction
// marks is kept as its writer set it. For text drawn in a right-to-left paragraph only.
QString IsolateLeftToRightRuns(const QString& text);

} // namespace qtui
