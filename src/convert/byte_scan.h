#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Byte-level scans that several codecs run over large inputs.

// Whether every byte is below 0x80 (looks at eight bytes at a time).
bool isAsciiBytes(QByteArrayView bytes);

// The bytes without spaces and without CR LF pairs, edited in place; a lone CR or LF stays.
QByteArray withoutSpacesAndLineBreaks(QByteArray bytes);
