#include "convert/gif_writer_p.h"

#include <QHash>
#include <QImage>

namespace {

void putWord(QByteArray& out, int value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

// Collects LZW codes least-significant bit first and cuts them into sub-blocks of at most 255 bytes.
class CodeWriter {
public:
    explicit CodeWriter(QByteArray& out)
        : m_out(out)
    {
    }

    void put(int code, int width)
    {
        m_bits |= quint32(code) << m_count;
        m_count += width;
        while (m_count >= 8) {
            pushByte(char(m_bits & 0xFF));
            m_bits >>= 8;
            m_count -= 8;
        }
    }

    void finish()
    {
        if (m_count > 0)
            pushByte(char(m_bits & 0xFF));
        flushBlock();
        m_out.append('\0');
    }

private:
    void pushByte(char b)
    {
        m_block.append(b);
        if (m_block.size() == 255)
            flushBlock();
    }

    void flushBlock()
    {
        if (m_block.isEmpty())
            return;
        m_out.append(char(m_block.size()));
        m_out.append(m_block);
        m_block.clear();
    }

    QByteArray& m_out;
    QByteArray m_block;
    quint32 m_bits = 0;
    int m_count = 0;
};

void writeLzw(QByteArray& out, const QByteArray& indexes, int minCodeSize)
{
    out.append(char(minCodeSize));
    CodeWriter writer(out);
    const int clearCode = 1 << minCodeSize;
    const int endCode = clearCode + 1;
    QHash<quint32, int> table;
    int nextCode = endCode + 1;
    int width = minCodeSize + 1;
    writer.put(clearCode, width);
    if (indexes.isEmpty()) {
        writer.put(endCode, width);
        writer.finish();
        return;
    }
    int prefix = quint8(indexes[0]);
    for (qsizetype i = 1; i < indexes.size(); ++i) {
        const int c = quint8(indexes[i]);
        const quint32 key = (quint32(prefix) << 8) | quint32(c);
        const auto found = table.constFind(key);
        if (found != table.cend()) {
            prefix = found.value();
            continue;
        }
        writer.put(prefix, width);
        if (nextCode < 4096) {
            table.insert(key, nextCode);
            // The decoder widens its codes one step later than the code that needs it.
            if (nextCode == (1 << width) && width < 12)
                ++width;
            ++nextCode;
        } else {
            writer.put(clearCode, width);
            table.clear();
            nextCode = endCode + 1;
            width = minCodeSize + 1;
        }
        prefix = c;
    }
    writer.put(prefix, width);
    writer.put(endCode, width);
    writer.finish();
}

} // namespace

QByteArray writeGif(const QImage& source)
{
    if (source.isNull())
        return QByteArray();
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    auto isTransparent = [](QRgb c) { return qAlpha(c) < 128; };

    // Most pictures worth a GIF have few colours: keep them exactly when they fit.
    QList<QRgb> colors;
    QHash<QRgb, int> indexOf;
    bool anyTransparent = false;
    bool fits = true;
    for (int y = 0; y < height && fits; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (isTransparent(line[x])) {
                anyTransparent = true;
                continue;
            }
            const QRgb c = line[x] | 0xFF000000u;
            if (indexOf.contains(c))
                continue;
            if (colors.size() + (anyTransparent ? 1 : 0) >= 256) {
                fits = false;
                break;
            }
            indexOf.insert(c, int(colors.size()));
            colors.append(c);
        }
    }
    if (fits && colors.size() + (anyTransparent ? 1 : 0) > 256)
        fits = false;

    QByteArray indexes;
    indexes.reserve(qsizetype(width) * height);
    int transparent = -1;
    if (fits) {
        if (anyTransparent) {
            transparent = int(colors.size());
            colors.append(qRgba(0, 0, 0, 0));
        }
        for (int y = 0; y < height; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < width; ++x)
                indexes.append(char(isTransparent(line[x]) ? transparent : indexOf.value(line[x] | 0xFF000000u)));
        }
    } else {
        // Too many colours: dither onto a palette, keeping one entry free for transparency.
        const QImage opaque = image.convertToFormat(QImage::Format_RGB32);
        QImage indexed;
        if (anyTransparent) {
            QList<QRgb> cube;
            for (int r = 0; r < 6; ++r)
                for (int g = 0; g < 6; ++g)
                    for (int b = 0; b < 6; ++b)
                        cube.append(qRgb(r * 51, g * 51, b * 51));
            indexed = opaque.convertToFormat(QImage::Format_Indexed8, cube, Qt::DiffuseDither);
        } else {
            indexed = opaque.convertToFormat(QImage::Format_Indexed8, Qt::AutoColor | Qt::DiffuseDither);
        }
        colors = indexed.colorTable();
        if (colors.isEmpty())
            return QByteArray();
        if (anyTransparent) {
            transparent = int(colors.size());
            colors.append(qRgba(0, 0, 0, 0));
        }
        for (int y = 0; y < height; ++y) {
            const uchar* line = indexed.constScanLine(y);
            const QRgb* original = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < width; ++x)
                indexes.append(char(isTransparent(original[x]) ? transparent : line[x]));
        }
    }
    if (colors.isEmpty())
        colors.append(qRgb(0, 0, 0));

    int bits = 1;
    while ((1 << bits) < colors.size())
        ++bits;
    const int tableSize = 1 << bits;

    QByteArray out("GIF89a");
    putWord(out, width);
    putWord(out, height);
    out.append(char(0x80 | ((bits - 1) << 4) | (bits - 1))); // global table, its size
    out.append('\0'); // background colour index
    out.append('\0'); // square pixels
    for (int i = 0; i < tableSize; ++i) {
        const QRgb c = i < colors.size() ? colors[i] : qRgb(0, 0, 0);
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }
    if (transparent >= 0) {
        out.append("\x21\xF9\x04\x01", 4);
        putWord(out, 0);
        out.append(char(transparent));
        out.append('\0');
    }
    out.append(',');
    putWord(out, 0);
    putWord(out, 0);
    putWord(out, width);
    putWord(out, height);
    out.append('\0');
    writeLzw(out, indexes, qMax(2, bits));
    out.append(';');
    return out;
}
