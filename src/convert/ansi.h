#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// The system code page is GBK (code page 936): wherever text becomes bytes, or bytes
// become text, without a named charset, it goes through these functions.
//
// Bytes that GBK cannot decode (a lead byte without a valid second byte) keep a reversible
// text form: byte b becomes the private-use character U+EF00 + b (U+EF81 to U+EFFE), and
// AnsiBytes turns every character of U+EF80 to U+EFFF back into that one byte. GBK's own
// user-defined area (U+E000 to U+E765) and its other private-use mappings lie below that
// range, so no GBK character is taken for a raw byte. The form survives UTF-8, so text
// read from bytes can leave the program (a terminal, a file) and come back to the same
// bytes.
//
// Both functions may be called from any thread.

// The first and last character of the range set aside for raw bytes 0x80 to 0xFF.
constexpr char16_t kAnsiRawByteFirst = 0xEF80;
constexpr char16_t kAnsiRawByteLast = 0xEFFF;

// The GBK bytes of the text; characters GBK cannot hold (and lone surrogates) become "?".
// unmapped, when given, receives how many characters became "?" that way (a "?" in the
// text is no such character; a surrogate pair counts once).
QByteArray AnsiBytes(const QString& text, qsizetype* unmapped = nullptr);

// How many characters of the text AnsiBytes would write as "?" for want of a GBK form.
qsizetype AnsiUnmappedCount(QStringView text);

// The bytes read as GBK text, up to (not including) the first zero byte; bytes that do not
// decode get the reversible form above, so AnsiBytes(AnsiText(b)) == b for any bytes b
// without a zero byte.
QString AnsiText(const QByteArray& bytes);

// Where AnsiText puts character boundaries: the last position at or before `at` at which a
// character of AnsiText(bytes) begins, bytes[0] beginning one. Lets a long text be read in
// pieces without cutting a double-byte character in two.
qsizetype AnsiCharacterStart(QByteArrayView bytes, qsizetype at);
