#include "cli/http_send_p.h"

#include "base/cancel_flag.h"
#include "cli/command_p.h"
#include "convert/text_codec.h"
#include "history/history_store.h"
#include "http/curl_command.h"
#include "http/http_session.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <csignal>

#include <atomic>
#include <cctype>
#include <limits>

namespace cli {

namespace {

// The send that SIGINT and SIGTERM stop; cancel() is safe in a signal handler.
std::atomic<CancelFlag*> g_cancelOnSignal {nullptr};

void cancelOnSignal(int)
{
    if (CancelFlag* cancel = g_cancelOnSignal.load())
        cancel->cancel();
}

// While it lives, SIGINT and SIGTERM cancel the send instead of ending the program, so
// that it still says what happened.
class SignalsCancel {
public:
    explicit SignalsCancel(CancelFlag& cancel)
    {
        g_cancelOnSignal.store(&cancel);
        struct sigaction action = {};
        action.sa_handler = cancelOnSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &m_oldInt);
        sigaction(SIGTERM, &action, &m_oldTerm);
    }
    ~SignalsCancel()
    {
        sigaction(SIGINT, &m_oldInt, nullptr);
        sigaction(SIGTERM, &m_oldTerm, nullptr);
        g_cancelOnSignal.store(nullptr);
    }
    SignalsCancel(const SignalsCancel&) = delete;
    SignalsCancel& operator=(const SignalsCancel&) = delete;

private:
    struct sigaction m_oldInt = {};
    struct sigaction m_oldTerm = {};
};

QString cookieLines(const QList<CookieRow>& rows)
{
    QString text;
    for (const CookieRow& row : rows)
        text += row.name + QLatin1Char('\t') + row.value + QLatin1Char('\t') + row.type + QLatin1Char('\n');
    return text;
}

QString chosenOutput(const SendOutcome& out, const QString& what)
{
    if (what == QLatin1String("headers"))
        return out.responseHeaders;
    if (what == QLatin1String("cookie"))
        return out.cookieText;
    if (what == QLatin1String("cookies"))
        return cookieLines(out.cookies);
    if (what == QLatin1String("body"))
        return out.bodyText;
    if (what == QLatin1String("code"))
        return out.requestCode;
    if (what == QLatin1String("html"))
        return out.html;
    if (what == QLatin1String("timing")) {
        // Nothing was timed when nothing came back.
        if (!out.answered)
            return out.status + QLatin1Char('\n');
        return timingLines(out.timing).join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    return out.status + QLatin1Char('\n');
}

} // namespace

const std::vector<std::string>& httpPrintChoices()
{
    static const std::vector<std::string> choices {"headers", "cookie", "cookies", "body",  "code",
                                                   "html",    "status", "curl",    "timing"};
    return choices;
}

std::int64_t byteSize(const std::string& text)
{
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 0 || digits > 15)
        return 0;
    std::string unit;
    for (const char c : text.substr(digits))
        unit += char(std::tolower(static_cast<unsigned char>(c)));
    int shift = unit.empty() || unit == "b" ? 0 : -1;
    const std::string after = unit.empty() ? std::string() : unit.substr(1);
    if (shift < 0 && (after.empty() || after == "b" || after == "ib"))
        shift = unit[0] == 'k' ? 10 : unit[0] == 'm' ? 20 : unit[0] == 'g' ? 30 : -1;
    const std::int64_t number = std::stoll(text.substr(0, digits));
    if (shift < 0 || number > (std::numeric_limits<std::int64_t>::max() >> shift))
        return 0;
    return number << shift;
}

int sendAndPrint(const char* name, SendInputs inputs, const HttpSendOptions& options)
{
    const QString& print = options.print;
    if (print == QLatin1String("curl"))
        writeText(curlCommand(inputs) + QLatin1Char('\n'));
    // The body's text is decoded only for what prints it.
    if (!print.isEmpty() && print != QLatin1String("body"))
        inputs.bodyForm = BodyForm::BytesOnly;

    HttpSession session;
    const TextCodec codec;
    CancelFlag cancel;
    SendOutcome out;
    const QDateTime started = QDateTime::currentDateTimeUtc();
    QElapsedTimer clock;
    clock.start();
    {
        const SignalsCancel signalsCancel(cancel);
        out = runSend(session, codec, inputs, &cancel);
    }
    const double elapsedMs = double(clock.nsecsElapsed()) / 1e6;

    // Characters of the body that went out as "?" are worth a line where a script sees it.
    if (!out.bodyNote.isEmpty())
        warn(name, out.bodyNote);
    if (options.recordHistory && !out.cancelled) {
        HistoryStore store;
        HistoryEntry entry
            = historyEntryOf(inputs, out, started, elapsedMs,
                             options.historyMaxBody > 0 ? options.historyMaxBody : kDefaultHistoryBodyBytes);
        entry.source = QStringLiteral("cli");
        const qint64 id = store.add(entry);
        if (const QString note = store.takeOpenNote(); !note.isEmpty())
            warn(name, note);
        if (id == 0)
            warn(name, QStringLiteral("历史记录未能写入：") + store.error());
    }
    if (out.cancelled) {
        writeText(out.status + QLatin1Char('\n'));
    } else if (print == QLatin1String("curl")) {
        // The command is out already; a failure still says why.
        if (!out.answered)
            fail(name, out.status, kExitFailed);
    } else if (print.isEmpty()) {
        // In two writes: the body's text is not copied to join it to the rest.
        writeText(out.status + QLatin1Char('\n') + out.responseHeaders);
        writeText(out.bodyText);
    } else {
        writeText(chosenOutput(out, print));
    }
    // An answer cut at the body limit is not the whole answer.
    return out.answered && !out.bodyLimitReached ? kExitOk : kExitFailed;
}

} // namespace cli
