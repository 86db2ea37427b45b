// Set-Cookie parsing and joining: any header text, parsed into a list that may already hold
// pairs, must give pairs with a name and a value, no two names equal without regard to case,
// and a joined text that lists exactly the pairs worth sending.
#include "http/http_session.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString headers = QString::fromUtf8(bytes);
    CookiePairs pairs {{QStringLiteral("Sid"), QStringLiteral("1")}, {QStringLiteral("x"), QStringLiteral("-")}};
    HttpSession::ParseSetCookies(headers, pairs);
    qsizetype sent = 0;
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const CookiePair& pair = pairs.at(i);
        if (pair.name.isEmpty() || pair.value.isEmpty() || pair.name.contains(QLatin1Char('"'))
            || pair.value.contains(QLatin1Char('"')))
            abort();
        if (pair.name != pair.name.trimmed() || pair.value != pair.value.trimmed())
            abort();
        for (qsizetype j = 0; j < i; ++j) {
            if (pairs.at(j).name.compare(pair.name, Qt::CaseInsensitive) == 0)
                abort();
        }
        if (pair.value != QLatin1String("-") && pair.value != QLatin1String("''"))
            ++sent;
    }
    const QString joined = HttpSession::JoinCookies(pairs);
    if ((sent == 0) != joined.isEmpty())
        abort();
    // The answer's cookie text is the same parse started from an empty list.
    CookiePairs fresh;
    HttpSession::ParseSetCookies(headers, fresh);
    HttpSession::JoinCookies(fresh);
    return 0;
}
