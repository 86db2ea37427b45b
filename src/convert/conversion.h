#pragma once

#include <QString>

class ByteHexHelper;
class DigestHelper;
class TextCodec;

// The conversions of the "常用转换" page, without widgets: the page and `lanzhou-cli convert`
// both run them, so the two always agree.
class Conversions
{
public:
    // The items of EncodeCombox, by index.
    enum Item { Url, Base64, Md5, Utf8, Bytes, Ucs2, Sha1, QqTea, Crc32, ItemCount };

    struct Outcome {
        bool done = false; // false: both boxes keep what they hold
        QString text;      // when done: the new text of the other box
        QString reason;    // when not done: why, in one line
    };

    Conversions(const TextCodec& codec, const ByteHexHelper& hex, const DigestHelper& digest);

    // "↓": the upper text converted for the lower box. parameter is used as typed; the
    // leading and trailing half- and full-width spaces are dropped here.
    Outcome down(int item, const QString& parameter, const QString& upperText) const;
    // "↑": the lower text converted back for the upper box.
    Outcome up(int item, const QString& parameter, const QString& lowerText) const;

    // Whether the item converts in that direction at all (no selection, or "↑" on a digest, do not).
    static bool converts(int item, bool upward);
    static QString trimParameter(const QString& parameter);

private:
    const TextCodec& m_codec;
    const ByteHexHelper& m_hex;
    const DigestHelper& m_digest;
};
