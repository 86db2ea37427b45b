// Header lines as the request composer splits them, the Content-Type line a POST adds, the
// sent cookie line and the generated request code built from them.
#include "http/send_workflow.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool hasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype cut = bytes.indexOf('\0');
    SendInputs in;
    in.headersText = QString::fromUtf8(cut < 0 ? bytes : bytes.left(cut));
    in.body = cut < 0 ? QString() : QString::fromUtf8(bytes.mid(cut + 1));
    in.url = in.body.left(40);

    for (const HeaderLine& h : splitHeaderLines(in.headersText)) {
        check(!h.name.trimmed().isEmpty());
        check(!h.name.contains(QLatin1Char(':')));
        check(!hasLineBreak(h.name) && !hasLineBreak(h.value));
        check(h.value.isEmpty() || !h.value.at(0).isSpace());
    }
    check(!hasLineBreak(sentCookieText(in.headersText)));

    const SendPlan plan = planSend(in);
    check(plan.headersText.startsWith(in.headersText));
    if (plan.headersText != in.headersText)
        check(plan.headersText.endsWith(QLatin1String("\r\nContent-Type: application/x-www-form-urlencoded\r\n"))
              || plan.headersText == QLatin1String("Content-Type: application/x-www-form-urlencoded\r\n"));
    // Every literal of the snippet is closed on its own line.
    const QString code = plan.requestCode;
    check(code.endsWith(QLatin1String("\r\n")));
    qsizetype start = 0;
    while (start < code.size()) {
        const qsizetype end = code.indexOf(QLatin1String("\r\n"), start);
        check(end >= 0);
        const QString line = code.mid(start, end - start);
        check(!hasLineBreak(line));
        check(line.count(QLatin1Char('"')) % 2 == 0);
        start = end + 2;
    }
    return 0;
}
