#include "cli/command_p.h"

#include "base/huge_pages.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace cli {

int runWithQt(const CommandLine& line, const std::function<int()>& body)
{
    int argc = line.argc();
    QCoreApplication app(argc, line.argv());
    QCoreApplication::setApplicationName(QStringLiteral("lanzhou-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LANZHOU_VERSION));
    return body();
}

int fail(const char* name, const QString& message, int code)
{
    const QByteArray line = QByteArray("lanzhou-cli ") + name + ": " + message.toUtf8() + "\n";
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    return code;
}

void warn(const char* name, const QString& message)
{
    const QByteArray line = QByteArray("lanzhou-cli ") + name + ": warning: " + message.toUtf8() + "\n";
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

namespace {

bool isStandardInput(const QString& path)
{
    return path.isEmpty() || path == QLatin1String("-");
}

bool openInput(QFile* file, const QString& path, QString* error)
{
    const bool ok = isStandardInput(path) ? file->open(stdin, QIODevice::ReadOnly)
                                          : (file->setFileName(path), file->open(QIODevice::ReadOnly));
    if (!ok)
        *error = QStringLiteral("cannot read %1: %2")
                     .arg(path.isEmpty() ? QStringLiteral("standard input") : path, file->errorString());
    return ok;
}

} // namespace

bool readInput(const QString& path, QByteArray* out, QString* error)
{
    QFile file;
    if (!openInput(&file, path, error))
        return false;
    // A regular file is read straight into a buffer of its size, asked to be backed by huge
    // pages: fresh memory costs a fault per 4 KiB page otherwise, more than reading it.
    const qint64 size = isStandardInput(path) ? 0 : file.size();
    if (size <= 0) {
        *out = file.readAll();
        return true;
    }
    QByteArray bytes(size, Qt::Uninitialized);
    adviseHugePages(bytes.data(), std::size_t(size));
    const qint64 got = file.read(bytes.data(), size);
    bytes.truncate(qMax<qint64>(got, 0));
    // A file that grew while it was read is read to its end.
    if (got == size)
        bytes += file.readAll();
    *out = bytes;
    return true;
}

InputBytes::InputBytes() = default;
InputBytes::~InputBytes() = default;

bool InputBytes::read(const QString& path, QString* error)
{
    QFile file;
    if (!openInput(&file, path, error))
        return false;
    // A file's size is known; a pipe's buffer doubles, from 2 MiB. One byte of room more than
    // a file's size shows that it grew while it was read.
    const qint64 fileSize = isStandardInput(path) ? 0 : file.size();
    std::size_t room = std::max<std::size_t>(std::size_t(fileSize) + 1, std::size_t(2) << 20);
    m_buffer = std::make_unique<HugePageBuffer>(room);
    m_size = 0;
    for (;;) {
        if (!m_buffer->data()) {
            *error = QStringLiteral("cannot read %1: out of memory")
                         .arg(path.isEmpty() ? QStringLiteral("standard input") : path);
            return false;
        }
        const qint64 n = file.read(m_buffer->data() + m_size, qint64(room) - m_size);
        if (n <= 0)
            return true;
        m_size += n;
        if (std::size_t(m_size) == room) {
            room *= 2;
            auto larger = std::make_unique<HugePageBuffer>(room);
            if (larger->data())
                std::memcpy(larger->data(), m_buffer->data(), std::size_t(m_size));
            m_buffer = std::move(larger);
        }
    }
}

QByteArray InputBytes::bytes() const
{
    return m_size > 0 ? QByteArray::fromRawData(m_buffer->data(), m_size) : QByteArray();
}

bool readTextInto(const QString& path, const std::function<QChar*(qsizetype)>& buffer, qsizetype* size, QString* error)
{
    QFile file;
    if (!openInput(&file, path, error))
        return false;
    // The decoder skips a leading byte-order mark, and keeps a character cut between two
    // pieces for the next.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const qint64 fileSize = isStandardInput(path) ? 0 : file.size();
    if (fileSize <= 0) {
        const QByteArray bytes = file.readAll();
        QChar* text = buffer(bytes.size());
        *size = decoder.appendToBuffer(text, bytes) - text;
        return true;
    }
    // A regular file is read a piece at a time into memory that stays in the cache, each
    // piece decoded as it comes into a buffer of the largest size the file can need, as far as
    // the file was long when it was opened. It is read, never mapped: a file that shrinks
    // meanwhile gives a short read, where a mapping would end the program with SIGBUS.
    constexpr qint64 kPiece = 256 * 1024;
    const std::unique_ptr<char[]> piece(new char[kPiece]);
    QChar* const text = buffer(fileSize);
    QChar* end = text;
    for (qint64 left = fileSize; left > 0;) {
        const qint64 n = file.read(piece.get(), std::min(kPiece, left));
        if (n < 0) {
            *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
            return false;
        }
        if (n == 0)
            break;
        end = decoder.appendToBuffer(end, QByteArrayView(piece.get(), n));
        left -= n;
    }
    *size = end - text;
    return true;
}

bool readTextInput(const QString& path, QString* out, QString* error)
{
    QString text;
    qsizetype size = 0;
    const bool ok = readTextInto(
        path,
        [&text](qsizetype n) {
            text.resize(n);
            adviseHugePages(text.data(), std::size_t(n) * sizeof(QChar));
            return text.data();
        },
        &size, error);
    if (!ok)
        return false;
    text.truncate(size);
    *out = text;
    return true;
}

void writeOut(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void writeText(QStringView text)
{
    constexpr qsizetype kPiece = 32 * 1024;
    QByteArray bytes;
    while (!text.isEmpty()) {
        qsizetype n = std::min(kPiece, text.size());
        if (n < text.size() && text[n - 1].isHighSurrogate())
            ++n; // a pair is encoded whole
        bytes = text.first(n).toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        text = text.sliced(n);
    }
    std::fflush(stdout);
}

} // namespace cli
