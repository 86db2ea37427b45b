#pragma once

#include <QByteArrayView>
#include <QString>

// Bytes as a hex view: per line of 16 bytes the offset (8 hex digits), the bytes in hex
// (a wider gap after the eighth) and the bytes as text between bars, printable ASCII
// shown and everything else as "."; the last line holds the length. The layout is that of
// `hexdump -C -v`, with CR LF line ends for the edit boxes.
//
// Any thread.
QString hexView(QByteArrayView bytes);
