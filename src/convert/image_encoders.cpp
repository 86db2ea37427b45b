#include "convert/image_encoders_p.h"

#include "convert/gif_writer_p.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

namespace imageenc {
namespace {

struct Encoder {
    const char* clsid;
    const char* formatId;
    const char* name;
    const char* description;
    const char* extensions;
    const char* mimeType;
    const char* qtFormat; // empty: our own writer
    QList<QByteArray> signatures;
};

const QList<Encoder>& knownEncoders()
{
    static const QList<Encoder> encoders = {
        {"{557CF400-1A04-11D3-9A73-0000F81EF32E}",
         "{B96B3CAB-0728-11D3-9D7B-0000F81EF32E}",
         "Built-in BMP Codec",
         "BMP",
         "*.BMP;*.DIB;*.RLE",
         "image/bmp",
         "bmp",
         {QByteArray("BM")}},
        {"{557CF401-1A04-11D3-9A73-0000F81EF32E}",
         "{B96B3CAE-0728-11D3-9D7B-0000F81EF32E}",
         "Built-in JPEG Codec",
         "JPEG",
         "*.JPG;*.JPEG;*.JPE;*.JFIF",
         "image/jpeg",
         "jpeg",
         {QByteArray("\xFF\xD8", 2)}},
        {"{557CF402-1A04-11D3-9A73-0000F81EF32E}",
         "{B96B3CB0-0728-11D3-9D7B-0000F81EF32E}",
         "Built-in GIF Codec",
         "GIF",
         "*.GIF",
         "image/gif",
         "",
         {QByteArray("GIF89a"), QByteArray("GIF87a")}},
        {"{557CF405-1A04-11D3-9A73-0000F81EF32E}",
         "{B96B3CB1-0728-11D3-9D7B-0000F81EF32E}",
         "Built-in TIFF Codec",
         "TIFF",
         "*.TIF;*.TIFF",
         "image/tiff",
         "tiff",
         {QByteArray("II*\0", 4), QByteArray("MM\0*", 4)}},
        {"{557CF406-1A04-11D3-9A73-0000F81EF32E}",
         "{B96B3CAF-0728-11D3-9D7B-0000F81EF32E}",
         "Built-in PNG Codec",
         "PNG",
         "*.PNG",
         "image/png",
         "png",
         {QByteArray("\x89PNG\r\n\x1A\n", 8)}},
    };
    return encoders;
}

bool available(const Encoder& encoder)
{
    return *encoder.qtFormat == '\0' || QImageWriter::supportedImageFormats().contains(QByteArray(encoder.qtFormat));
}

} // namespace

QList<ImageEncoderInfo> installedEncoders()
{
    // Flags as the imaging library reports its built-in codecs: encoder, decoder,
    // bitmap support, built in.
    constexpr quint32 kFlags = 0x1 | 0x2 | 0x4 | 0x10000;
    QList<ImageEncoderInfo> list;
    for (const Encoder& e : knownEncoders()) {
        if (!available(e))
            continue;
        ImageEncoderInfo info;
        info.clsid = QString::fromLatin1(e.clsid);
        info.formatId = QString::fromLatin1(e.formatId);
        info.codecName = QString::fromLatin1(e.name);
        info.formatDescription = QString::fromLatin1(e.description);
        info.filenameExtension = QString::fromLatin1(e.extensions);
        info.mimeType = QString::fromLatin1(e.mimeType);
        info.flags = kFlags;
        info.version = 1;
        info.sigCount = quint32(e.signatures.size());
        info.sigSize = quint32(e.signatures.first().size());
        for (const QByteArray& signature : e.signatures) {
            info.sigPattern += signature;
            info.sigMask += QByteArray(signature.size(), '\xFF');
        }
        list.append(info);
    }
    return list;
}

QByteArray encode(const QImage& image, const QString& clsid)
{
    for (const Encoder& e : knownEncoders()) {
        if (clsid.compare(QLatin1String(e.clsid), Qt::CaseInsensitive) != 0 || !available(e))
            continue;
        if (*e.qtFormat == '\0')
            return writeGif(image);
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, e.qtFormat);
        if (!writer.write(image))
            return QByteArray();
        return out;
    }
    return QByteArray();
}

} // namespace imageenc
