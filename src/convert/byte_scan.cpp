#include "convert/byte_scan.h"

#include <cstring>

bool isAsciiBytes(QByteArrayView bytes)
{
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    for (; end - p >= 8; p += 8) {
        quint64 word;
        std::memcpy(&word, p, sizeof(word));
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; p < end; ++p) {
        if (quint8(*p) >= 0x80)
            return false;
    }
    return true;
}

QByteArray withoutSpacesAndLineBreaks(QByteArray bytes)
{
    // Text without them is left as it is, uncopied.
    if (!bytes.contains(' ') && !bytes.contains('\r'))
        return bytes;
    char* to = bytes.data();
    const char* from = bytes.constData();
    const char* const end = from + bytes.size();
    for (; from < end; ++from) {
        if (*from == ' ')
            continue;
        if (*from == '\r' && from + 1 < end && from[1] == '\n') {
            ++from;
            continue;
        }
        *to++ = *from;
    }
    bytes.truncate(to - bytes.constData());
    return bytes;
}
