/*
 * Removes spaces and CR LF pairs by compacting the bytes in place, writing each kept byte behind
 * the read pointer.
 */
#include "base/byte_scan.h"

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
        // A CR counts only before LF: "a\r\nb" gives "ab", and "a\rb" stays as it is.
        if (*from == '\r' && from + 1 < end && from[1] == '\n') {
            ++from;
            continue;
        }
        *to++ = *from;
    }
    bytes.truncate(to - bytes.constData());
    return bytes;
}
