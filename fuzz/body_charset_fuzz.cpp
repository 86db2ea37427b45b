// A request body on its way to bytes: in the charset its Content-Type names (any name, any
// text), else in the system code page. What was sent must read back as the body with "?"
// exactly where a character could not go, and the count of those must be the one reported.
#include "codec_fuzz_input.h"

#include "convert/ansi.h"
#include "http/send_workflow.h"

#include <QStringDecoder>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Charsets whose characters stand alone in their bytes (no shift states), and names that are
// no charset at all; the last entry takes its name from the input.
const char* const kCharsets[] = {
    "utf-8", "UTF-16LE",  "utf-16be", "gb18030",      "GBK",    "gb2312",    "ISO-8859-1",
    "big5",  "shift_jis", "euc-kr",   "windows-1252", "koi8-r", "x-no-such", "",
};

QStringList codePoints(QStringView text)
{
    QStringList points;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length
            = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        points.append(text.sliced(i, length).toString());
        i += length;
    }
    return points;
}

bool isLoneSurrogate(const QString& point)
{
    return point.size() == 1 && point[0].isSurrogate();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    constexpr size_t kNames = sizeof kCharsets / sizeof kCharsets[0];
    const size_t choice = data[0] % kNames;
    CodecFuzzInput input = codecFuzzInput(data + 1, size - 1);
    QString name = QString::fromLatin1(kCharsets[choice]);
    if (name.isEmpty()) {
        // A name of the input's own: up to its first blank.
        const qsizetype blank = input.text.indexOf(QLatin1Char(' '));
        name = input.text.left(blank < 0 ? 12 : blank);
        input.text = input.text.mid(name.size());
    }

    SendInputs in;
    in.url = QStringLiteral("http://127.0.0.1/");
    in.body = input.text;
    const bool named = input.flag;
    if (named)
        in.headersText = QStringLiteral("Content-Type: text/plain; charset=") + name + QStringLiteral("\r\n");
    const SendPlan plan = planSend(in);
    const QString& body = plan.body;

    check(plan.unmappedChars >= 0 && plan.unmappedChars <= body.size());
    check((plan.unmappedChars > 0) == plan.bodyNote.contains(QStringLiteral("已按“?”发送")));
    check(body.isEmpty() == plan.bodyBytes.isEmpty());
    const QByteArray listed(kCharsets[choice]);
    if (!named || listed == "GBK" || listed == "gb2312" || listed == "x-no-such") {
        // The system code page: unnamed, by one of its names, or for want of a charset that converts.
        check(plan.bodyBytes == AnsiBytes(body));
        check(plan.unmappedChars == AnsiUnmappedCount(body));
        return 0;
    }
    if (listed.isEmpty())
        return 0; // a name of the input's own: whatever it names, the invariants above hold

    QStringDecoder decoder(listed.constData(), QStringConverter::Flag::Stateless);
    check(decoder.isValid());
    const QString sent = decoder.decode(plan.bodyBytes);
    check(!decoder.hasError());
    const QStringList want = codePoints(body);
    const QStringList got = codePoints(sent);
    check(want.size() == got.size());
    qsizetype lost = 0;
    for (qsizetype i = 0; i < want.size(); ++i) {
        if (got[i] == want[i] && !isLoneSurrogate(want[i]))
            continue;
        check(got[i] == QLatin1String("?"));
        ++lost;
    }
    check(lost == plan.unmappedChars);
    return 0;
}
