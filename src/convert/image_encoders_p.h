#pragma once

#include "convert/text_codec.h"

#include <QByteArray>
#include <QList>

class QImage;

// The image encoders the program offers under their GDI+ identities (class id and format id
// texts), each backed by a Qt image writer or by our own GIF writer.
namespace imageenc {

QList<ImageEncoderInfo> installedEncoders();
// The image written by the encoder with that class id text; empty bytes when there is none.
QByteArray encode(const QImage& image, const QString& clsid);

} // namespace imageenc
