#include "script/fetch_workflow.h"

#include "base/cancel_flag.h"
#include "convert/ansi.h"
#include "convert/text_codec.h"
#include "http/http_session.h"
#include "script/beautify_script.h"

FetchOutcome runFetch(const TextCodec& codec, const FetchInputs& inputs, const CancelFlag* cancel)
{
    FetchOutcome outcome;
    HttpSession session;
    session.open(inputs.url, false);
    if (!session.Send(QByteArray(), cancel)) {
        if (cancel && cancel->isCancelled()) {
            outcome.cancelled = true;
            return outcome;
        }
        outcome.failure = session.lastError();
        if (!session.lastErrorDetail().isEmpty())
            outcome.failure += QStringLiteral("（") + session.lastErrorDetail() + QStringLiteral("）");
        return outcome;
    }
    outcome.answered = true;
    const QByteArray body = session.GetResponseBody();
    const QString text = inputs.utf8 ? codec.ConvertCharset(body, QStringLiteral("UTF-8")) : AnsiText(body);
    outcome.text = BeautifyScript(text, &outcome.formatted);
    return outcome;
}
