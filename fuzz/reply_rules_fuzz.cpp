// The auto-reply rules read a file the user hands over and run the user's patterns over
// whatever a peer sends. Any file either reads or says why, and a file that reads writes back
// to the same rules; any rule either compiles or says why; any block gets an answer within the
// rules' limits, never longer than kReplyLimit.
//
// The input: a rules file and a received block, split at the first "\n--\n"; without one, the
// bytes make one rule of each kind from their own text (pattern and reply split at a "|"),
// answered against the same bytes.
#include "tcp/reply_rules.h"

#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void answerWith(const QList<ReplyRule>& rules, const QString& charset, const QByteArray& block)
{
    QString error;
    const std::shared_ptr<ReplyRules> made = ReplyRules::compile(rules, charset, &error);
    if (!made) {
        check(!error.isEmpty());
        return;
    }
    const ReplyAnswer answer = made->answer(block);
    check(answer.rule >= 0 && answer.rule <= rules.size());
    check(answer.bytes.size() <= ReplyRules::kReplyLimit);
    if (answer.rule > 0) {
        check(rules[answer.rule - 1].enabled);
        check(made->answered(answer.rule) == 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = input.indexOf("\n--\n");
    if (split >= 0) {
        const QByteArray file = input.left(split);
        const QByteArray block = input.mid(split + 4);
        QList<ReplyRule> rules;
        QString error;
        if (!replyrules::parse(file, &rules, &error)) {
            check(!error.isEmpty());
            return 0;
        }
        QList<ReplyRule> back;
        check(replyrules::parse(replyrules::toJson(rules), &back, &error));
        check(back == rules);
        answerWith(rules, QStringLiteral("GB2312"), block);
        return 0;
    }
    if (input.isEmpty())
        return 0;
    const QString text = QString::fromUtf8(input.mid(1));
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    const QString pattern = bar < 0 ? text : text.left(bar);
    const QString reply = bar < 0 ? QString() : text.mid(bar + 1);
    const DataForm form = input[0] & 1 ? DataForm::Hex : DataForm::Text;
    const DataForm replyForm = input[0] & 2 ? DataForm::Hex : DataForm::Text;
    const QString charset = input[0] & 4 ? QStringLiteral("UTF-8") : QStringLiteral("GB2312");
    for (const ReplyMatch match : {ReplyMatch::Regex, ReplyMatch::Exact, ReplyMatch::Prefix, ReplyMatch::Contains})
        answerWith({{true, match, pattern, form, reply, replyForm}}, charset, input.mid(1));
    return 0;
}
