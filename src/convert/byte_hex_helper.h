#pragma once

#include "base/ascii_bytes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// Conversions between bytes and their hexadecimal or decimal-list text forms, and a few
// byte-buffer helpers. It keeps no state: copies behave identically and every operation
// may be called from any thread. Hexadecimal digits are upper case.
class ByteHexHelper {
public:
    ByteHexHelper();
    ~ByteHexHelper();
    ByteHexHelper(const ByteHexHelper&);
    ByteHexHelper& operator=(const ByteHexHelper&);

    QByteArray ReverseBytes(const QByteArray& bytes) const;
    // The first four bytes in decimal joined with "."; fewer than four bytes give "".
    QString BytesToIp(const QByteArray& bytes) const;
    // "0AFF", or with listForm "{10,255}"; empty bytes give the empty text either way.
    QString BytesToHex(const QByteArray& bytes, bool listForm = false) const;
    // The inverse of BytesToHex (spaces and CR LF ignored in the hex form).
    QByteArray HexToBytes(const QString& text, bool listForm = false) const;
    int HexDigitsToNumber(const QString& text, int radix) const;
    // Little-endian integers at a 1-based position; 0 outside the bytes.
    qint32 ReadInt32At(const QByteArray& bytes, int position = 1) const;
    qint16 ReadInt16At(const QByteArray& bytes, int position = 1) const;
    // Digit pairs each followed by a space, every 16th by CR LF instead.
    QString BytesToHexDump(const QByteArray& bytes) const;
    // Every piece between a start marker and the next end marker; returns their count.
    int FindAllBetween(const QByteArray& bytes, const QByteArray& startMarker, const QByteArray& endMarker,
                       QList<QByteArray>* pieces) const;
    QByteArray FindBetween(const QByteArray& bytes, const QByteArray& startMarker, const QByteArray& endMarker) const;
    QByteArray ZeroBytes(int count) const;
    qsizetype BytesLength(const QByteArray& bytes) const;
    // The bytes read as GBK text, up to the first zero byte.
    QString BytesToText(const QByteArray& bytes) const;
};
