#include "cli/command_p.h"
#include "convert/text_codec.h"
#include "base/cancel_flag.h"
#include "http/http_session.h"
#include "http/send_workflow.h"

#include <csignal>

#include <atomic>

namespace {

// The send that SIGINT and SIGTERM stop; cancel() is safe in a signal handler.
std::atomic<CancelFlag*> g_cancelOnSignal{nullptr};

void cancelOnSignal(int)
{
    if (CancelFlag* cancel = g_cancelOnSignal.load())
        cancel->cancel();
}

// While it lives, SIGINT and SIGTERM cancel the send instead of ending the program, so
// that it still says what happened.
class SignalsCancel
{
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

constexpr const char* kName = "http";

const QStringList kPrintChoices{QStringLiteral("headers"), QStringLiteral("cookie"), QStringLiteral("cookies"),
                                QStringLiteral("body"),    QStringLiteral("code"),   QStringLiteral("html"),
                                QStringLiteral("status")};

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
    return out.status + QLatin1Char('\n');
}

int run(const QStringList& args)
{
    // The page's defaults: redirects forbidden, certificate errors ignored, bodies decoded
    // by their charset, a fresh session.
    SendInputs inputs;
    QString print;
    bool haveUrl = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const auto needValue = [&](QString* value) {
            if (i + 1 >= args.size())
                return false;
            *value = args[++i];
            return true;
        };
        QString value;
        if (arg == QLatin1String("-H")) {
            if (!needValue(&value))
                return cli::fail(kName, QStringLiteral("-H needs a header line"), cli::kExitUsage);
            inputs.headersText += value + QStringLiteral("\r\n");
        } else if (arg == QLatin1String("-d")) {
            if (!needValue(&value))
                return cli::fail(kName, QStringLiteral("-d needs a body"), cli::kExitUsage);
            inputs.body = value;
        } else if (arg == QLatin1String("--allow-redirects")) {
            inputs.forbidRedirects = false;
        } else if (arg == QLatin1String("--verify-tls")) {
            inputs.ignoreErrors = false;
        } else if (arg == QLatin1String("--no-auto-encode")) {
            inputs.autoEncode = false;
        } else if (arg == QLatin1String("--print")) {
            if (!needValue(&print) || !kPrintChoices.contains(print))
                return cli::fail(kName, QStringLiteral("--print takes one of: ") + kPrintChoices.join(QStringLiteral(", ")),
                                 cli::kExitUsage);
        } else if (arg.startsWith(u'-')) {
            return cli::fail(kName, QStringLiteral("unknown option %1").arg(arg), cli::kExitUsage);
        } else if (haveUrl) {
            return cli::fail(kName, QStringLiteral("only one URL may be given"), cli::kExitUsage);
        } else {
            inputs.url = arg;
            haveUrl = true;
        }
    }
    if (!haveUrl)
        return cli::fail(kName, QStringLiteral("a URL is needed"), cli::kExitUsage);

    // The body's text is decoded only for what prints it.
    if (!print.isEmpty() && print != QLatin1String("body"))
        inputs.bodyForm = BodyForm::BytesOnly;

    HttpSession session;
    const TextCodec codec;
    CancelFlag cancel;
    SendOutcome out;
    {
        const SignalsCancel signalsCancel(cancel);
        out = runSend(session, codec, inputs, &cancel);
    }

    if (out.cancelled)
        cli::writeText(out.status + QLatin1Char('\n'));
    else if (print.isEmpty())
        cli::writeText(out.status + QLatin1Char('\n') + out.responseHeaders + out.bodyText);
    else
        cli::writeText(chosenOutput(out, print));
    return out.answered ? cli::kExitOk : cli::kExitFailed;
}

} // namespace

LANZHOU_CLI_COMMAND(kName, "URL [-H LINE]... [-d BODY] [--allow-redirects] [--verify-tls] [--no-auto-encode] [--print WHAT]",
                    "sends a request as the POST调试 page does; WHAT: headers, cookie, cookies, body, code, html, status; "
                    "SIGINT or SIGTERM cancels the send (status 已取消, exit 1)",
                    run);
