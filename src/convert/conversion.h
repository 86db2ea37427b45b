#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class ByteHexHelper;
class CancelFlag;
class DigestHelper;
class TextCodec;

// The conversions of the "常用转换" page, without widgets: the page and `lanzhou-cli convert`
// both run them, so the two always agree.
//
// Text shown for bytes keeps the bytes GBK cannot decode in their reversible form (see
// convert/ansi.h), so a result taken back the other way gives the same bytes again.
// Characters GBK cannot hold still become "?" on the way to bytes, as the system code page
// has it; each outcome counts them so that the user can be told.
//
// Threads: the object only reads the helpers it was given, which keep no state; any thread
// may use it, several at once.
class Conversions {
public:
    // The items of EncodeCombox, by index.
    enum Item { Url, Base64, Md5, Utf8, Bytes, Ucs2, Sha1, QqTea, Crc32, ItemCount };

    // The text a conversion starts from: the text of a box, or text given as UTF-8 bytes
    // (the command line). Plain ASCII bytes are their own GBK bytes, so the items that work
    // on bytes take them as they are instead of decoding and re-encoding a large input.
    class Input {
    public:
        Input(const QString& text); // implicit: a box's text is the usual input
        static Input fromUtf8(const QByteArray& utf8);
        QString text() const;
        // GBK, no terminating zero; unmapped, when given, receives how many characters had no
        // GBK form and became "?". A long text is taken a piece at a time, looking at cancel
        // between pieces: once it is set the bytes are incomplete.
        QByteArray ansiBytes(qsizetype* unmapped = nullptr, const CancelFlag* cancel = nullptr) const;

    private:
        Input() = default;
        QString m_text;
        QByteArray m_utf8;
        bool m_fromUtf8 = false;
    };

    struct Outcome {
        bool done = false; // false: both boxes keep what they hold
        QString text; // when done: the new text of the other box
        QString reason; // when not done: why, in one line
        qsizetype unmapped = 0; // when done: characters that had no GBK form and became "?"
        bool cancelled = false; // not done because the cancel flag was set
    };

    Conversions(const TextCodec& codec, const ByteHexHelper& hex, const DigestHelper& digest);

    // "↓": the upper text converted for the lower box. parameter is used as typed; the
    // leading and trailing half- and full-width spaces are dropped here.
    //
    // A long text is converted a piece at a time with a look at cancel (when given) between
    // pieces, so that a stopped conversion of a hundred megabytes ends within a fraction of a
    // second; it then comes back not done and cancelled.
    Outcome down(int item, const QString& parameter, const Input& upperText, const CancelFlag* cancel = nullptr) const;
    // "↑": the lower text converted back for the upper box. A text that the item cannot read
    // (Base64 or hex digits with other characters among them) is not converted: the outcome
    // says which character is in the way.
    Outcome up(int item, const QString& parameter, const Input& lowerText, const CancelFlag* cancel = nullptr) const;

    // The command line's form of down/up: the text given as UTF-8 bytes, the result handed to
    // write as UTF-8 bytes, possibly in several pieces (nothing is written when not done).
    // Large plain-ASCII inputs of the byte items (Base64 both ways, the hex dump) go through
    // the same functions piece by piece, and so does the GBK form of other text for MD5 and
    // Base64, so that a 10 MB input is never held as text several times over; the result is
    // always the one down/up give.
    using Writer = std::function<void(QByteArrayView)>;
    Outcome convertUtf8(int item, bool upward, const QString& parameter, const QByteArray& utf8,
                        const Writer& write) const;

    // What the user is told when characters had no GBK form, e.g.
    // "有 2 个字符没有 GBK 编码，已按“?”转换"; empty for a count of 0.
    static QString unmappedNote(qsizetype unmapped);

    // Whether the item converts in that direction at all (no selection, or "↑" on a digest, do not).
    static bool converts(int item, bool upward);
    static QString trimParameter(const QString& parameter);
    // The command-line names of the items, by index: url base64 md5 utf8 bytes ucs2 sha1 qqtea crc32.
    static QStringList itemNames();
    // The index of a command-line name, or -1.
    static int itemByName(const QString& name);

private:
    const TextCodec& m_codec;
    const ByteHexHelper& m_hex;
    const DigestHelper& m_digest;
};
