#pragma once

#include <QByteArray>
#include <QString>

// Undoes the Content-Encoding of an answer body (gzip, deflate, br), so that the body can
// be shown, read for its charset, decoded as a picture and saved as the server meant it.
// The answer's headers are not touched: they say what came over the wire.
//
// Bodies come from any server: damaged or truncated data, unknown codings and bodies that
// would unpack beyond kMaxDecodedBytes leave the body as received, with the reason.
// Stateless; any thread may call it.

struct DecodedContent {
    QByteArray body; // the decoded body, or the body as received when it was not decoded
    QString codings; // the codings named by the header, in its order ("gzip", "gzip, br"); empty for none
    bool decoded = false; // codings were undone
    QString problem; // when codings are named but the body stays as received: why
};

// The largest body unpacked; a larger one stays compressed rather than exhausting memory.
constexpr qsizetype kMaxDecodedBytes = qsizetype(256) << 20;

// contentEncoding: the value of the answer's Content-Encoding header (empty when it has
// none). "identity" is no coding; "x-gzip" is gzip; "deflate" is read with or without its
// zlib wrapper, as browsers read it.
DecodedContent decodeContent(const QByteArray& body, const QString& contentEncoding,
                             qsizetype maxBytes = kMaxDecodedBytes);
