#include "tcp/reply_rules.h"

#include "convert/ansi.h"
#include "convert/text_codec.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStringDecoder>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace {

// A piece of a reply: bytes as they are, or a macro filled in at each answer.
struct Segment {
    enum Kind { Bytes, Time, UnixTime, UnixTimeMs, Counter, Random, Capture };
    Kind kind = Bytes;
    QByteArray bytes;
    int capture = 0;
};

QString ruleError(int rule, const QString& what)
{
    return QStringLiteral("规则 %1: %2").arg(rule).arg(what);
}

// The block read in the charset whole: GBK text ends at a zero byte, so the pieces between
// zero bytes are read one by one and the zero characters put back between them.
QString decodeAll(const QByteArray& data, const QByteArray& converterName)
{
    if (converterName != "GBK") {
        QStringDecoder decoder(converterName.constData(), QStringConverter::Flag::Stateless);
        return decoder.isValid() ? decoder.decode(data) : QString();
    }
    QString text;
    qsizetype from = 0;
    for (;;) {
        const qsizetype zero = data.indexOf('\0', from);
        const qsizetype end = zero < 0 ? data.size() : zero;
        text += AnsiText(data.mid(from, end - from));
        if (zero < 0)
            return text;
        text += QChar(u'\0');
        from = zero + 1;
    }
}

// The text's bytes in the charset; false when the charset is unknown or cannot hold a
// character of it (a "?" in its place would match, or be sent, as the user did not mean).
bool encodeStrictly(const QString& text, const QString& charset, QByteArray* bytes, QString* error)
{
    qsizetype unmapped = 0;
    bool known = true;
    *bytes = TextCodec().encodeText(text, charset, &unmapped, &known);
    if (!known) {
        *error = QStringLiteral("未知的字符集 %1").arg(charset);
        return false;
    }
    if (unmapped > 0) {
        *error = QStringLiteral("含有字符集 %1 无法表示的字符").arg(charset);
        return false;
    }
    return true;
}

QString pcreMessage(int code)
{
    PCRE2_UCHAR buffer[256];
    if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0)
        return QString::number(code);
    return QString::fromUtf8(reinterpret_cast<const char*>(buffer));
}

} // namespace

struct ReplyRules::Compiled {
    QByteArray patternBytes; // exact, prefix, contains
    pcre2_code* code = nullptr; // regex
    pcre2_match_context* context = nullptr;
    int captureCount = 0;
    std::vector<Segment> reply;
    mutable std::atomic<quint64> counter {0};

    ~Compiled()
    {
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }
};

ReplyRules::ReplyRules() = default;
ReplyRules::~ReplyRules() = default;

namespace {

// Splits the reply into bytes and macros; false with the reason when it cannot be read.
bool compileReply(const ReplyRule& rule, const QString& charset, int captureCount, std::vector<Segment>* out,
                  QString* error)
{
    const QString& text = rule.reply;
    QString literal;
    const auto endLiteral = [&]() {
        if (literal.isEmpty())
            return true;
        Segment segment;
        if (rule.replyForm == DataForm::Hex) {
            if (!dataform::readHex(literal, &segment.bytes)) {
                *error = QStringLiteral("回复内容不是十六进制: %1").arg(literal);
                return false;
            }
        } else {
            QString why;
            if (!encodeStrictly(literal, charset, &segment.bytes, &why)) {
                *error = QStringLiteral("回复内容%1").arg(why);
                return false;
            }
        }
        out->push_back(segment);
        literal.clear();
        return true;
    };
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.mid(i, 2) == QLatin1String("{{")) {
            const qsizetype close = text.indexOf(QLatin1String("}}"), i + 2);
            if (close < 0) {
                *error = QStringLiteral("回复内容的 {{ 没有对应的 }}");
                return false;
            }
            if (!endLiteral())
                return false;
            const QString name = text.mid(i + 2, close - i - 2);
            Segment segment;
            if (name == QLatin1String("TIME")) {
                segment.kind = Segment::Time;
            } else if (name == QLatin1String("UNIXTIME")) {
                segment.kind = Segment::UnixTime;
            } else if (name == QLatin1String("UNIXTIME_MS")) {
                segment.kind = Segment::UnixTimeMs;
            } else if (name == QLatin1String("COUNTER")) {
                segment.kind = Segment::Counter;
            } else if (name == QLatin1String("RANDOM")) {
                segment.kind = Segment::Random;
            } else if (name.startsWith(QLatin1String("HEX:"))) {
                if (!dataform::readHex(QStringView(name).mid(4), &segment.bytes)) {
                    *error = QStringLiteral("{{%1}} 不是十六进制").arg(name);
                    return false;
                }
            } else {
                *error = QStringLiteral("未知的宏 {{%1}}").arg(name);
                return false;
            }
            out->push_back(segment);
            i = close + 2;
            continue;
        }
        // $1..$9 are captures in a regular expression's reply only: elsewhere "$" is text.
        if (rule.match == ReplyMatch::Regex && text[i] == u'$' && i + 1 < text.size() && text[i + 1] >= u'1'
            && text[i + 1] <= u'9') {
            const int number = text[i + 1].unicode() - u'0';
            if (number > captureCount) {
                *error = QStringLiteral("$%1 没有对应的捕获组").arg(number);
                return false;
            }
            if (!endLiteral())
                return false;
            Segment segment;
            segment.kind = Segment::Capture;
            segment.capture = number;
            out->push_back(segment);
            i += 2;
            continue;
        }
        literal += text[i];
        ++i;
    }
    return endLiteral();
}

} // namespace

std::shared_ptr<ReplyRules> ReplyRules::compile(const QList<ReplyRule>& rules, const QString& charset, QString* error)
{
    std::shared_ptr<ReplyRules> made(new ReplyRules);
    made->m_rules = rules;
    made->m_charset = charset;
    const auto fail = [&](int number, const QString& what) {
        if (error)
            *error = ruleError(number, what);
        return nullptr;
    };
    for (qsizetype index = 0; index < rules.size(); ++index) {
        const ReplyRule& rule = rules[index];
        const int number = int(index) + 1;
        auto compiled = std::make_unique<Compiled>();
        if (rule.form != DataForm::Text && rule.form != DataForm::Hex)
            return fail(number, QStringLiteral("匹配形式只能是文本或十六进制"));
        if (rule.replyForm != DataForm::Text && rule.replyForm != DataForm::Hex)
            return fail(number, QStringLiteral("回复形式只能是文本或十六进制"));
        if (rule.pattern.size() > kPatternLimit)
            return fail(number, QStringLiteral("匹配内容超过 %1 个字符").arg(kPatternLimit));
        if (rule.reply.size() > kTemplateLimit)
            return fail(number, QStringLiteral("回复内容超过 %1 个字符").arg(kTemplateLimit));
        if (rule.match == ReplyMatch::Regex) {
            const QByteArray pattern = rule.pattern.toUtf8();
            const uint32_t options = rule.form == DataForm::Hex ? PCRE2_CASELESS | PCRE2_EXTENDED : PCRE2_UTF;
            int code = 0;
            PCRE2_SIZE offset = 0;
            compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.constData()), size_t(pattern.size()),
                                           options, &code, &offset, nullptr);
            if (!compiled->code)
                return fail(number, QStringLiteral("正则表达式有误(位置 %1): %2").arg(offset).arg(pcreMessage(code)));
            uint32_t captures = 0;
            pcre2_pattern_info(compiled->code, PCRE2_INFO_CAPTURECOUNT, &captures);
            compiled->captureCount = int(captures);
            compiled->context = pcre2_match_context_create(nullptr);
            if (!compiled->context)
                return fail(number, QStringLiteral("内存不足"));
            pcre2_set_match_limit(compiled->context, kMatchLimit);
            pcre2_set_depth_limit(compiled->context, kDepthLimit);
            pcre2_set_heap_limit(compiled->context, kHeapLimitKib);
        } else if (rule.form == DataForm::Hex) {
            if (!dataform::readHex(rule.pattern, &compiled->patternBytes))
                return fail(number, QStringLiteral("匹配内容不是十六进制: %1").arg(rule.pattern));
        } else {
            QString why;
            if (!encodeStrictly(rule.pattern, charset, &compiled->patternBytes, &why))
                return fail(number, QStringLiteral("匹配内容%1").arg(why));
        }
        QString why;
        if (!compileReply(rule, charset, compiled->captureCount, &compiled->reply, &why))
            return fail(number, why);
        made->m_compiled.push_back(std::move(compiled));
    }
    return made;
}

int ReplyRules::count() const
{
    return int(m_compiled.size());
}

quint64 ReplyRules::answered(int rule) const
{
    if (rule < 1 || rule > count())
        return 0;
    return m_compiled[size_t(rule - 1)]->counter.load();
}

ReplyAnswer ReplyRules::answer(const QByteArray& data) const
{
    ReplyAnswer result;
    // Read once, for every regular expression that wants it.
    QByteArray textSubject;
    QByteArray hexSubject;
    bool textRead = false;
    for (size_t index = 0; index < m_compiled.size(); ++index) {
        const ReplyRule& rule = m_rules[qsizetype(index)];
        const Compiled& c = *m_compiled[index];
        const int number = int(index) + 1;
        if (!rule.enabled)
            continue;
        QList<QByteArray> captures;
        bool matched = false;
        switch (rule.match) {
        case ReplyMatch::Exact:
            matched = data == c.patternBytes;
            break;
        case ReplyMatch::Prefix:
            matched = data.startsWith(c.patternBytes);
            break;
        case ReplyMatch::Contains:
            matched = data.contains(c.patternBytes);
            break;
        case ReplyMatch::Regex: {
            const bool hex = rule.form == DataForm::Hex;
            if (hex && hexSubject.isEmpty() && !data.isEmpty())
                hexSubject = data.toHex().toUpper();
            if (!hex && !textRead) {
                textSubject = decodeAll(data, CharsetConverterName(m_charset)).toUtf8();
                textRead = true;
            }
            const QByteArray& subject = hex ? hexSubject : textSubject;
            pcre2_match_data* match = pcre2_match_data_create_from_pattern(c.code, nullptr);
            if (!match)
                break;
            const int found = pcre2_match(c.code, reinterpret_cast<PCRE2_SPTR>(subject.constData()),
                                          size_t(subject.size()), 0, 0, match, c.context);
            if (found > 0) {
                matched = true;
                const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(match);
                const uint32_t pairs = pcre2_get_ovector_count(match);
                for (uint32_t group = 1; group <= uint32_t(c.captureCount); ++group) {
                    QByteArray bytes;
                    if (group < pairs && vector[2 * group] != PCRE2_UNSET) {
                        const QByteArray piece = subject.mid(qsizetype(vector[2 * group]),
                                                             qsizetype(vector[2 * group + 1] - vector[2 * group]));
                        if (hex)
                            dataform::readHex(QString::fromLatin1(piece), &bytes);
                        else
                            bytes = TextCodec().encodeText(QString::fromUtf8(piece), m_charset);
                    }
                    captures.append(bytes);
                }
            } else if (found == PCRE2_ERROR_MATCHLIMIT || found == PCRE2_ERROR_DEPTHLIMIT
                       || found == PCRE2_ERROR_HEAPLIMIT) {
                result.notes.append(ruleError(number, QStringLiteral("正则表达式超出匹配限制，视为不匹配")));
            }
            pcre2_match_data_free(match);
            break;
        }
        }
        if (!matched)
            continue;

        const quint64 counter = c.counter.fetch_add(1) + 1;
        QByteArray reply;
        bool tooLong = false;
        for (const Segment& segment : c.reply) {
            switch (segment.kind) {
            case Segment::Bytes:
                reply += segment.bytes;
                break;
            case Segment::Time:
                reply += QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
                break;
            case Segment::UnixTime:
                reply += QByteArray::number(QDateTime::currentSecsSinceEpoch());
                break;
            case Segment::UnixTimeMs:
                reply += QByteArray::number(QDateTime::currentMSecsSinceEpoch());
                break;
            case Segment::Counter:
                reply += QByteArray::number(counter);
                break;
            case Segment::Random:
                reply += QByteArray::number(QRandomGenerator::global()->generate());
                break;
            case Segment::Capture:
                reply += captures.value(segment.capture - 1);
                break;
            }
            if (reply.size() > kReplyLimit) {
                tooLong = true;
                break;
            }
        }
        if (tooLong) {
            result.notes.append(ruleError(number, QStringLiteral("回复超过 %1 字节，未回复").arg(kReplyLimit)));
            return result;
        }
        result.rule = number;
        result.bytes = reply;
        return result;
    }
    return result;
}

namespace replyrules {

namespace {

const struct {
    ReplyMatch match;
    const char* word;
} kMatchWords[] = {
    {ReplyMatch::Exact, "exact"},
    {ReplyMatch::Prefix, "prefix"},
    {ReplyMatch::Contains, "contains"},
    {ReplyMatch::Regex, "regex"},
};

bool readForm(const QJsonValue& value, DataForm* form)
{
    if (value == QLatin1String("text"))
        *form = DataForm::Text;
    else if (value == QLatin1String("hex"))
        *form = DataForm::Hex;
    else
        return false;
    return true;
}

QString jsonString(const QString& text)
{
    // A one-element array written compactly, less its brackets: the string as JSON writes it.
    const QByteArray array = QJsonDocument(QJsonArray {text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

QString matchWord(ReplyMatch match)
{
    for (const auto& entry : kMatchWords) {
        if (entry.match == match)
            return QString::fromLatin1(entry.word);
    }
    return QString();
}

QString formWord(DataForm form)
{
    return form == DataForm::Hex ? QStringLiteral("hex") : QStringLiteral("text");
}

bool parse(const QByteArray& json, QList<ReplyRule>* rules, QString* error)
{
    const auto fail = [&](const QString& what) {
        if (error)
            *error = what;
        return false;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(
            QStringLiteral("不是有效的 JSON(位置 %1): %2").arg(parseError.offset).arg(parseError.errorString()));
    if (!document.isArray())
        return fail(QStringLiteral("应为规则的数组 [...]"));
    QList<ReplyRule> read;
    const QJsonArray array = document.array();
    for (qsizetype index = 0; index < array.size(); ++index) {
        const int number = int(index) + 1;
        if (!array[index].isObject())
            return fail(ruleError(number, QStringLiteral("应为对象 {...}")));
        const QJsonObject object = array[index].toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            static const QStringList kKeys
                = {QStringLiteral("match"), QStringLiteral("pattern"),    QStringLiteral("form"),
                   QStringLiteral("reply"), QStringLiteral("reply_form"), QStringLiteral("enabled")};
            if (!kKeys.contains(it.key()))
                return fail(ruleError(number, QStringLiteral("未知的键 \"%1\"").arg(it.key())));
        }
        for (const char* key : {"match", "pattern", "form", "reply"}) {
            if (!object.contains(QLatin1String(key)))
                return fail(ruleError(number, QStringLiteral("缺少 \"%1\"").arg(QLatin1String(key))));
        }
        ReplyRule rule;
        bool knownMatch = false;
        for (const auto& entry : kMatchWords) {
            if (object.value(QLatin1String("match")) == QLatin1String(entry.word)) {
                rule.match = entry.match;
                knownMatch = true;
            }
        }
        if (!knownMatch)
            return fail(
                ruleError(number, QStringLiteral("\"match\" 应为 \"exact\"、\"prefix\"、\"contains\" 或 \"regex\"")));
        if (!object.value(QLatin1String("pattern")).isString())
            return fail(ruleError(number, QStringLiteral("\"pattern\" 应为字符串")));
        rule.pattern = object.value(QLatin1String("pattern")).toString();
        if (!readForm(object.value(QLatin1String("form")), &rule.form))
            return fail(ruleError(number, QStringLiteral("\"form\" 应为 \"text\" 或 \"hex\"")));
        if (!object.value(QLatin1String("reply")).isString())
            return fail(ruleError(number, QStringLiteral("\"reply\" 应为字符串")));
        rule.reply = object.value(QLatin1String("reply")).toString();
        rule.replyForm = rule.form;
        if (object.contains(QLatin1String("reply_form"))
            && !readForm(object.value(QLatin1String("reply_form")), &rule.replyForm))
            return fail(ruleError(number, QStringLiteral("\"reply_form\" 应为 \"text\" 或 \"hex\"")));
        if (object.contains(QLatin1String("enabled"))) {
            if (!object.value(QLatin1String("enabled")).isBool())
                return fail(ruleError(number, QStringLiteral("\"enabled\" 应为 true 或 false")));
            rule.enabled = object.value(QLatin1String("enabled")).toBool();
        }
        read.append(rule);
    }
    *rules = read;
    return true;
}

QByteArray toJson(const QList<ReplyRule>& rules)
{
    QString out = QStringLiteral("[");
    for (qsizetype i = 0; i < rules.size(); ++i) {
        const ReplyRule& rule = rules[i];
        out += i == 0 ? QStringLiteral("\n  ") : QStringLiteral(",\n  ");
        out += QStringLiteral("{\"match\":\"%1\",\"pattern\":%2,\"form\":\"%3\",\"reply\":%4,\"reply_form\":\"%5\","
                              "\"enabled\":%6}")
                   .arg(matchWord(rule.match), jsonString(rule.pattern), formWord(rule.form), jsonString(rule.reply),
                        formWord(rule.replyForm), rule.enabled ? QStringLiteral("true") : QStringLiteral("false"));
    }
    out += rules.isEmpty() ? QStringLiteral("]\n") : QStringLiteral("\n]\n");
    return out.toUtf8();
}

bool readFile(const QString& path, QList<ReplyRule>* rules, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("无法打开 %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray json = file.read(kFileLimit + 1);
    if (json.size() > kFileLimit) {
        if (error)
            *error = QStringLiteral("%1 超过 %2 字节").arg(path).arg(kFileLimit);
        return false;
    }
    QString why;
    if (!parse(json, rules, &why)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    }
    return true;
}

bool writeFile(const QString& path, const QList<ReplyRule>& rules, QString* error)
{
    QSaveFile file(path);
    const QByteArray json = toJson(rules);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("无法写入 %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

QString answered(int rule, const QByteArray& bytes, DataForm form, const QString& charset)
{
    constexpr qsizetype kShown = 200;
    QString shown = form == DataForm::Hex ? QString::fromLatin1(bytes.left(kShown).toHex(' ').toUpper())
                                          : dataform::writeEscaped(bytes.left(kShown), charset);
    if (shown.size() > kShown || bytes.size() > kShown)
        shown = shown.left(kShown) + QStringLiteral("…");
    return QStringLiteral("自动回复(规则%1): %2").arg(rule).arg(shown);
}

QString notSent(int rule)
{
    return QStringLiteral("自动回复(规则%1)未发送: 等待发送的数据已达上限").arg(rule);
}

} // namespace replyrules
