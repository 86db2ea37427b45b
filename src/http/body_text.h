#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class TextCodec;

// The answer body as the page shows it: decoded by its charset when "自动编码转换" is ticked,
// read in the system code page otherwise, ending before the first zero character.
//
// The whole text of a large answer takes twice its bytes as UTF-16, and an edit box holding
// it several times more, so a large body is also offered row by row: rows are the text's
// lines (CR LF, a lone CR and a lone LF each end one), a line longer than kMaxRowLength
// being cut into rows of at most that length between two characters. Rows are decoded from
// the body's bytes when they are asked for; only bodies in other charsets than UTF-8 and the
// system code page are decoded whole beforehand.
//
// Building it and indexRows() may run on any thread; a built object is read-only and may
// be read from several threads. Copies share the body's bytes.
class BodyText {
public:
    // The longest row, in bytes of the body (in characters for a body decoded whole).
    static constexpr qsizetype kMaxRowLength = 16 * 1024;

    BodyText() = default;
    BodyText(const TextCodec& codec, const QByteArray& body, const QString& charset, bool autoEncode);

    // The whole text.
    QString text() const;

    // Finds where the rows begin, which rowCount() and rows() need: one pass over the body.
    void indexRows();
    qsizetype rowCount() const { return m_rowCount; }
    // Rows first to first + count - 1 (as many as there are), each followed by "\n" but the
    // last.
    QString rows(qsizetype first, qsizetype count) const;
    // Whether a line was cut into several rows.
    bool hasCutLines() const { return m_cutLines; }
    // The length of the text's source: bytes of the body up to its first zero byte, or
    // characters of a body decoded whole.
    qsizetype length() const;

private:
    enum class Reading { Ansi, Utf8, Whole };

    qsizetype rowEnd(qsizetype start, qsizetype* next) const;
    qsizetype breakAfter(qsizetype from, qsizetype until) const;
    qsizetype cutBefore(qsizetype start, qsizetype limit) const;
    QString decode(qsizetype start, qsizetype end) const;
    char16_t unitAt(qsizetype i) const;

    Reading m_reading = Reading::Ansi;
    QByteArray m_body; // as received (Content-Encoding undone)
    qsizetype m_bytes = 0; // the body's length up to its first zero byte
    QString m_whole; // Reading::Whole: the text, decoded beforehand

    static constexpr qsizetype kRowsPerMark = 64;
    QList<qsizetype> m_marks; // where rows 0, kRowsPerMark, 2 * kRowsPerMark, ... begin
    qsizetype m_rowCount = 0;
    bool m_cutLines = false;
};
