// Bidi isolates around the left-to-right runs of right-to-left text.
#include "platform/qtui/bidi.h"

#include <QStringList>

#include <vector>

namespace qtui {

namespace {

enum class Kind { Neutral, LeftToRight, RightToLeft };

struct Word {
    qsizetype from, to;
    Kind kind;
};

bool IsDirectionControl(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

bool Opens(QChar c) { return c == '(' || c == '[' || c == '{'; }
bool Closes(QChar c) { return c == ')' || c == ']' || c == '}'; }

bool HasDigit(const QString& line, const Word& w) {
    for (qsizetype i = w.from; i < w.to; ++i)
        if (line.at(i).direction() == QChar::DirEN || line.at(i).direction() == QChar::DirAN) return true;
    return false;
}

// Where a word's last letter or digit ends (its trailing punctuation after it).
qsizetype EndOfLastLetter(const QString& line, const Word& w) {
    for (qsizetype i = w.to; i > w.from; --i) {
        const QChar::Direction d = line.at(i - 1).direction();
        if (d == QChar::DirL || d == QChar::DirEN || d == QChar::DirAN || line.at(i - 1).isLowSurrogate()) return i;
    }
    return w.to;
}

QString IsolateLine(const QString& line) {
    std::vector<Word> words;
    for (qsizetype i = 0; i < line.size();) {
        if (line.at(i).isSpace()) {
            ++i;
            continue;
        }
        Word w{i, i, Kind::Neutral};
        bool latin = false, rtl = false;
        while (i < line.size() && !line.at(i).isSpace()) {
            char32_t c = line.at(i).unicode();
            qsizetype step = 1;
            if (line.at(i).isHighSurrogate() && i + 1 < line.size() && line.at(i + 1).isLowSurrogate()) {
                c = QChar::surrogateToUcs4(line.at(i), line.at(i + 1));
                step = 2;
            }
            if (IsDirectionControl(c)) return line;
            const QChar::Direction d = QChar::direction(c);
            if (d == QChar::DirL) latin = true;
            else if (d == QChar::DirR || d == QChar::DirAL) rtl = true;
            i += step;
        }
        w.to = i;
        w.kind = rtl ? Kind::RightToLeft : latin ? Kind::LeftToRight : Kind::Neutral;
        words.push_back(w);
    }
    QString out;
    qsizetype copied = 0;
    for (size_t k = 0; k < words.size(); ++k) {
        if (words[k].kind != Kind::LeftToRight) continue;
        // The run goes on over neutral words up to the last Latin one before a right-to-left word.
        // At the line's end the neutral words after it are its own ("Service Level 2"), and so
        // is the punctuation after its last letter (a sentence's full stop). Before more
        // right-to-left text that punctuation is the surrounding sentence's ("Vyk: להמשיך?"),
        // but for the brackets that close what the run opened ("(*.htm)").
        size_t last = k, j = k + 1;
        for (; j < words.size() && words[j].kind != Kind::RightToLeft; ++j)
            if (words[j].kind == Kind::LeftToRight) last = j;
        // Numbers that start the line before it are its own too ("19 Dec 2026").
        size_t first = k;
        while (copied == 0 && first > 0 && words[first - 1].kind == Kind::Neutral && HasDigit(line, words[first - 1]))
            --first;
        const qsizetype from = first == 0 ? words[0].from : words[k].from;
        qsizetype to = j == words.size() ? words.back().to : EndOfLastLetter(line, words[last]);
        if (j != words.size()) {
            int open = 0;
            for (qsizetype i = from; i < to; ++i) open += Opens(line.at(i)) ? 1 : Closes(line.at(i)) ? -1 : 0;
            while (open > 0 && to < words[last].to && Closes(line.at(to))) {
                ++to;
                --open;
            }
        }
        out += line.mid(copied, from - copied);
        out += QChar(0x2066);
        out += line.mid(from, to - from);
        out += QChar(0x2069);
        copied = to;
        k = j == words.size() ? words.size() : last;
    }
    if (copied == 0) return line;
    out += line.mid(copied);
    return out;
}

} // namespace

QString IsolateLeftToRightRuns(const QString& text) {
    if (!text.contains(QLatin1Char('\n'))) return IsolateLine(text);
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) line = IsolateLine(line);
    return lines.join(QLatin1Char('\n'));
}

} // namespace qtui
