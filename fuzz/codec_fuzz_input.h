#pragma once

// Turns a fuzzer's bytes into the text a decoder receives. The first byte chooses how the
// rest is read: as UTF-8, as the system code page, or as raw UTF-16 units (which may hold
// lone surrogates and zero characters). Its high bit is left for the target's own switch.
#include "convert/ansi.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

struct CodecFuzzInput {
    QString text;
    QByteArray bytes;
    bool flag = false;
};

inline CodecFuzzInput codecFuzzInput(const uint8_t* data, size_t size)
{
    CodecFuzzInput input;
    if (size == 0)
        return input;
    input.flag = data[0] & 0x80;
    input.bytes = QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0:
        input.text = QString::fromUtf8(input.bytes);
        break;
    case 1:
        input.text = AnsiText(input.bytes);
        break;
    default:
        input.text = QString(reinterpret_cast<const QChar*>(input.bytes.constData()), input.bytes.size() / 2);
        break;
    }
    return input;
}
