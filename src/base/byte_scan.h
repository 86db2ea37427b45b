#pragma once

#include "base/ascii_bytes.h"

#include <QByteArray>
#include <QByteArrayView>

// Byte-level scans that several codecs run over large inputs.

// Whether every byte is below 0x80.
inline bool isAsciiBytes(QByteArrayView bytes)
{
    return isAsciiBytes(bytes.data(), std::size_t(bytes.size()));
}

// The bytes without spaces and without CR LF pairs, edited in place; a lone CR or LF stays.
QByteArray withoutSpacesAndLineBreaks(QByteArray bytes);
