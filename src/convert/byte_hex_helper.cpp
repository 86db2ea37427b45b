#include "convert/byte_hex_helper.h"

#include "convert/ansi.h"

ByteHexHelper::ByteHexHelper() = default;
ByteHexHelper::~ByteHexHelper() = default;
ByteHexHelper::ByteHexHelper(const ByteHexHelper&) = default;
ByteHexHelper& ByteHexHelper::operator=(const ByteHexHelper&) = default;

QByteArray ByteHexHelper::ReverseBytes(const QByteArray&) const { return QByteArray(); }
QString ByteHexHelper::BytesToIp(const QByteArray&) const { return QString(); }
QString ByteHexHelper::BytesToHex(const QByteArray&, bool) const { return QString(); }
QByteArray ByteHexHelper::HexToBytes(const QString&, bool) const { return QByteArray(); }
int ByteHexHelper::HexDigitsToNumber(const QString&, int) const { return 0; }
qint32 ByteHexHelper::ReadInt32At(const QByteArray&, int) const { return 0; }
qint16 ByteHexHelper::ReadInt16At(const QByteArray&, int) const { return 0; }
QString ByteHexHelper::BytesToHexDump(const QByteArray&) const { return QString(); }
int ByteHexHelper::FindAllBetween(const QByteArray&, const QByteArray&, const QByteArray&, QList<QByteArray>*) const { return 0; }
QByteArray ByteHexHelper::FindBetween(const QByteArray&, const QByteArray&, const QByteArray&) const { return QByteArray(); }
QByteArray ByteHexHelper::ZeroBytes(int) const { return QByteArray(); }
qsizetype ByteHexHelper::BytesLength(const QByteArray& bytes) const { return bytes.size(); }
QString ByteHexHelper::BytesToText(const QByteArray& bytes) const { return AnsiText(bytes); }
