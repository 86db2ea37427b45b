#pragma once

#include <QByteArray>
#include <QString>

// The system code page is GBK (code page 936): wherever text becomes bytes, or bytes
// become text, without a named charset, it goes through these two functions.

// The GBK bytes of the text; characters GBK cannot hold become "?".
QByteArray AnsiBytes(const QString& text);

// The bytes read as GBK text, up to (not including) the first zero byte.
QString AnsiText(const QByteArray& bytes);
