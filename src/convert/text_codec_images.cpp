#include "convert/text_codec.h"

#include "convert/image_encoders_p.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

// Apart from the text operations, so that a program using only those does not load Qt Gui.

QByteArray TextCodec::ConvertImageFormat(const QByteArray& image, const QString& formatId) const
{
    const QString clsid = FindEncoderClsid(formatId);
    if (clsid.isEmpty())
        return QByteArray();
    QBuffer buffer;
    buffer.setData(image);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage loaded = reader.read();
    if (loaded.isNull())
        return QByteArray();
    return imageenc::encode(loaded, clsid);
}

QString TextCodec::FindEncoderClsid(const QString& formatId) const
{
    QList<ImageEncoderInfo> encoders;
    ListImageEncoders(&encoders);
    for (const ImageEncoderInfo& info : encoders) {
        if (info.formatId.compare(formatId.trimmed(), Qt::CaseInsensitive) == 0)
            return info.clsid;
    }
    return QString();
}

int TextCodec::ListImageEncoders(QList<ImageEncoderInfo>* encoders) const
{
    const QList<ImageEncoderInfo> list = imageenc::installedEncoders();
    if (encoders)
        *encoders = list;
    return int(list.size());
}
