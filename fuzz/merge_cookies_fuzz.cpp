// MergeCookies on any two cookie texts (the input split at its first zero byte): the result
// names each cookie once, newest first, so merging it with nothing twice (reversing the
// order twice) gives it back unchanged.
#include "http/http_session.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype zero = bytes.indexOf('\0');
    const QString oldText = QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
    const QString newText = zero < 0 ? QString() : QString::fromUtf8(bytes.mid(zero + 1));

    const QString merged = HttpSession::MergeCookies(oldText, newText);
    if ((oldText.isEmpty() && newText.isEmpty()) && !merged.isEmpty())
        abort();
    const QString once = HttpSession::MergeCookies(merged, QString());
    const QString twice = HttpSession::MergeCookies(once, QString());
    if (twice != merged)
        abort();
    QSet<QString> names;
    for (const QString& part : merged.split(QStringLiteral("; "))) {
        if (part.isEmpty())
            continue;
        const QString name = part.left(part.indexOf(QLatin1Char('=')));
        if (name.isEmpty() || names.contains(name))
            abort();
        names.insert(name);
    }
    return 0;
}
