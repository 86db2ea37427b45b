#include "script/variant.h"

#include "script/js_engine_p.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include <cmath>
#include <cstdio>

// ---- kinds

VariantKind variantKindOfTag(unsigned short varType)
{
    enum : unsigned short {
        VT_EMPTY = 0,
        VT_NULL = 1,
        VT_I2 = 2,
        VT_I4 = 3,
        VT_R4 = 4,
        VT_R8 = 5,
        VT_CY = 6,
        VT_DATE = 7,
        VT_BSTR = 8,
        VT_DISPATCH = 9,
        VT_ERROR = 10,
        VT_BOOL = 11,
        VT_VARIANT = 12,
        VT_UNKNOWN = 13,
        VT_DECIMAL = 14,
        VT_I1 = 16,
        VT_UI1 = 17,
        VT_UI2 = 18,
        VT_UI4 = 19,
        VT_I8 = 20,
        VT_UI8 = 21,
        VT_INT = 22,
        VT_UINT = 23,
        VT_HRESULT = 25,
        VT_LPSTR = 30,
        VT_LPWSTR = 31,
        VT_FILETIME = 64,
        VT_ARRAY = 0x2000,
    };
    const unsigned short element = varType & 0xFFF;
    const bool array = (varType & VT_ARRAY) != 0;
    VariantKind kind = VariantKind::Other;
    switch (element) {
    case VT_EMPTY:
        kind = VariantKind::Empty;
        break;
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DECIMAL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_HRESULT:
        kind = VariantKind::Number;
        break;
    case VT_BSTR:
    case VT_LPSTR:
    case VT_LPWSTR:
        kind = VariantKind::Text;
        break;
    case VT_BOOL:
        kind = VariantKind::Boolean;
        break;
    case VT_DATE:
    case VT_FILETIME:
        kind = VariantKind::Date;
        break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        kind = VariantKind::Object;
        break;
    case VT_ERROR:
        kind = VariantKind::ErrorValue;
        break;
    case VT_VARIANT:
        kind = array ? VariantKind::VariantArray : VariantKind::Other;
        return kind;
    default:
        kind = VariantKind::Other;
        break;
    }
    if (!array || kind == VariantKind::Empty || kind == VariantKind::Other)
        return kind;
    return VariantKind(int(kind) + 6); // Number 1 -> NumberArray 7, ..., ErrorValue 6 -> ErrorValueArray 12
}

// ---- host objects

HostObject::~HostObject() = default;

Variant HostObject::property(const QString&)
{
    return Variant();
}

Variant HostObject::invoke(const QString&, const QList<Variant>&)
{
    return Variant();
}

// ---- object references

ScriptObject::ScriptObject() = default;

ScriptObject::ScriptObject(std::shared_ptr<HostObject> host)
{
    if (host) {
        m_data = std::make_shared<scriptdetail::ObjectData>();
        m_data->host = std::move(host);
    }
}

ScriptObject::ScriptObject(std::shared_ptr<scriptdetail::ObjectData> data)
    : m_data(std::move(data))
{
}

ScriptObject::~ScriptObject() = default;
ScriptObject::ScriptObject(const ScriptObject&) = default;
ScriptObject& ScriptObject::operator=(const ScriptObject&) = default;

bool ScriptObject::isNull() const
{
    return !m_data;
}

std::shared_ptr<HostObject> ScriptObject::hostObject() const
{
    return m_data ? m_data->host : nullptr;
}

namespace {

const QString kNoObject = QStringLiteral("The value holds no object");

Variant recordFailure(const QString& text)
{
    scriptdetail::setCallStatus(text);
    return Variant();
}

// Calls `function` (or reads `name` when function is null) on a script object.
Variant scriptMember(const scriptdetail::ObjectData& data, const QString& name, bool callIt, bool callSelf,
                     const QList<Variant>& args)
{
    using namespace scriptdetail;
    JsEngine& engine = *data.engine;
    JSContextRef ctx = data.context;
    engine.clearError();
    JSValueRef value = data.object;
    if (!callSelf) {
        JSValueRef exception = nullptr;
        {
            JsEngine::CallScope scope(engine);
            value = JSObjectGetProperty(ctx, data.object, JsString(name).get(), &exception);
        }
        if (exception) {
            engine.setErrorFromException(ctx, exception);
            return recordFailure(failureText(engine.error()));
        }
        if (!callIt) {
            setCallStatus(QString());
            return engine.toVariant(ctx, value);
        }
    }
    if (!JSValueIsObject(ctx, value) || !JSObjectIsFunction(ctx, JSValueToObject(ctx, value, nullptr))) {
        engine.setError(ScriptError(
            QStringLiteral("TypeError: %1 is not a function").arg(callSelf ? QStringLiteral("object") : name),
            scriptErrorNumber(ScriptErrorKind::Type), 0, 0, QString()));
        return recordFailure(failureText(engine.error()));
    }
    JSValueRef result = nullptr;
    if (!engine.call(ctx, JSValueToObject(ctx, value, nullptr), callSelf ? nullptr : data.object, args, &result))
        return recordFailure(failureText(engine.error()));
    setCallStatus(QString());
    return engine.toVariant(ctx, result);
}

Variant hostMember(HostObject& host, const QString& name, bool callIt, const QList<Variant>& args)
{
    for (const HostObject::Member& m : host.members()) {
        if (m.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        scriptdetail::setCallStatus(QString());
        return m.method ? host.invoke(m.name, args) : (callIt ? Variant() : host.property(m.name));
    }
    return recordFailure(QStringLiteral("The object has no member ") + name);
}

} // namespace

Variant ScriptObject::get(const QString& name) const
{
    if (!m_data)
        return recordFailure(kNoObject);
    if (m_data->host)
        return hostMember(*m_data->host, name, false, {});
    return scriptMember(*m_data, name, false, false, {});
}

Variant ScriptObject::call(const QString& method, const QList<Variant>& args) const
{
    if (!m_data)
        return recordFailure(kNoObject);
    if (m_data->host)
        return hostMember(*m_data->host, method, true, args);
    return scriptMember(*m_data, method, true, false, args);
}

Variant ScriptObject::callSelf(const QList<Variant>& args) const
{
    if (!m_data || m_data->host)
        return recordFailure(kNoObject);
    return scriptMember(*m_data, QString(), true, true, args);
}

// ---- values

Variant::Variant() = default;

Variant::Variant(const QString& text)
    : m_kind(VariantKind::Text)
    , m_text(text)
{
}

Variant::Variant(const char* utf8Text)
    : Variant(QString::fromUtf8(utf8Text))
{
}

Variant::Variant(double number)
    : m_kind(VariantKind::Number)
    , m_number(number)
{
}

Variant::Variant(int number)
    : m_kind(VariantKind::Number)
    , m_number(number)
{
}

Variant::Variant(bool value)
    : m_kind(VariantKind::Boolean)
    , m_number(value ? -1 : 0)
    , m_boolean(value)
{
}

Variant::Variant(const ScriptObject& object)
    : m_kind(object.isNull() ? VariantKind::Other : VariantKind::Object)
    , m_object(object)
{
}

Variant Variant::null()
{
    Variant v;
    v.m_kind = VariantKind::Other;
    return v;
}

Variant Variant::fromDate(double oleDate)
{
    Variant v;
    v.m_kind = VariantKind::Date;
    v.m_number = oleDate;
    return v;
}

Variant Variant::fromBigInteger(const QString& decimal, double approximate)
{
    Variant v(approximate);
    v.m_text = decimal;
    return v;
}

Variant Variant::arrayOf(VariantKind arrayKind)
{
    Variant v;
    v.m_kind = arrayKind;
    return v;
}

namespace {

// The text-to-number coercion: blanks around a decimal number with optional exponent, or
// "&H" hexadecimal / "&O" octal.
bool numberFromText(const QString& text, double* out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    if (t.size() > 2 && t[0] == u'&' && (t[1] == u'H' || t[1] == u'h' || t[1] == u'O' || t[1] == u'o')) {
        bool ok = false;
        const qlonglong v = t.mid(2).toLongLong(&ok, (t[1] == u'H' || t[1] == u'h') ? 16 : 8);
        if (ok)
            *out = double(v);
        return ok;
    }
    static const QRegularExpression kNumber(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!kNumber.match(t).hasMatch())
        return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (ok && std::isfinite(v))
        *out = v;
    return ok && std::isfinite(v);
}

bool booleanFromText(const QString& text, bool* out)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QStringLiteral("真")) {
        *out = true;
        return true;
    }
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || t == QStringLiteral("假")) {
        *out = false;
        return true;
    }
    double d = 0;
    if (!numberFromText(t, &d))
        return false;
    *out = d != 0;
    return true;
}

bool validDate(double d)
{
    return std::isfinite(d) && d >= kMinOleDate && d <= kMaxOleDate;
}

// The primitive an object value coerces through; false when it has none.
bool primitiveOf(const ScriptObject& object, Variant* primitive, bool forDate = false)
{
    return !object.isNull() && scriptdetail::objectDefaultValue(*object.data(), primitive, forDate);
}

} // namespace

QString Variant::toText() const
{
    switch (m_kind) {
    case VariantKind::Empty:
        return QString();
    case VariantKind::Number:
        return m_text.isEmpty() ? variantNumberText(m_number) : m_text;
    case VariantKind::Text:
        return m_text;
    case VariantKind::Boolean:
        return m_boolean ? QStringLiteral("-1") : QStringLiteral("0");
    case VariantKind::Date:
        return validDate(m_number) ? variantDateText(m_number) : QString();
    case VariantKind::Object: {
        Variant primitive;
        return primitiveOf(m_object, &primitive) ? primitive.toText() : QString();
    }
    default:
        return QString(); // null, error values and every array
    }
}

double Variant::toNumber() const
{
    switch (m_kind) {
    case VariantKind::Empty:
        return 0;
    case VariantKind::Number:
        return m_number;
    case VariantKind::Boolean:
        return m_boolean ? -1 : 0;
    case VariantKind::Date:
        return m_number;
    case VariantKind::Text: {
        double d = 0;
        return numberFromText(m_text, &d) ? d : 0;
    }
    case VariantKind::Object: {
        Variant primitive;
        return primitiveOf(m_object, &primitive) ? primitive.toNumber() : 0;
    }
    default:
        return 0;
    }
}

bool Variant::toBoolean() const
{
    switch (m_kind) {
    case VariantKind::Number:
        return m_number != 0 && !std::isnan(m_number);
    case VariantKind::Boolean:
        return m_boolean;
    case VariantKind::Date:
        return m_number != 0;
    case VariantKind::Text: {
        bool b = false;
        return booleanFromText(m_text, &b) && b;
    }
    case VariantKind::Object: {
        Variant primitive;
        return primitiveOf(m_object, &primitive) && primitive.toBoolean();
    }
    default:
        return false;
    }
}

double Variant::toDate() const
{
    double d = kFailedOleDate;
    switch (m_kind) {
    case VariantKind::Empty:
        return 0;
    case VariantKind::Number:
    case VariantKind::Date:
        d = m_number;
        break;
    case VariantKind::Boolean:
        d = m_boolean ? -1 : 0;
        break;
    case VariantKind::Text:
        if (!variantDateFromText(m_text, &d) && !numberFromText(m_text, &d))
            return kFailedOleDate;
        break;
    case VariantKind::Object: {
        Variant primitive;
        return primitiveOf(m_object, &primitive, true) ? primitive.toDate() : kFailedOleDate;
    }
    default:
        return kFailedOleDate;
    }
    return validDate(d) ? d : kFailedOleDate;
}

ScriptObject Variant::toObject() const
{
    return m_kind == VariantKind::Object ? m_object : ScriptObject();
}

// ---- number and date texts

QString variantNumberText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (value == 0)
        return QStringLiteral("0");
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15G", value);
    QString text = QString::fromLatin1(buffer);
    // A value that rounds to zero at 15 digits keeps no sign.
    if (text.startsWith(u'-') && text.mid(1).toDouble() == 0)
        text.remove(0, 1);
    return text;
}

QString variantDateText(double oleDate)
{
    const double days = std::trunc(oleDate);
    // The whole part is the day, the fraction the time of day, also before 1899-12-30.
    const double fraction = std::abs(oleDate - days);
    qint64 seconds = std::llround(fraction * 86400.0);
    qint64 dayNumber = qint64(days);
    if (seconds >= 86400) {
        seconds -= 86400;
        ++dayNumber;
    }
    const QDate date = QDate(1899, 12, 30).addDays(dayNumber);
    const QString dateText = QStringLiteral("%1/%2/%3").arg(date.year()).arg(date.month()).arg(date.day());
    const QString timeText = QStringLiteral("%1:%2:%3")
                                 .arg(seconds / 3600)
                                 .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (dayNumber == 0 && seconds != 0)
        return timeText;
    if (seconds == 0)
        return dateText;
    return dateText + u' ' + timeText;
}

bool variantDateFromText(const QString& text, double* oleDate)
{
    static const QRegularExpression kDateTime(QStringLiteral(
        "^\\s*(?:(\\d{1,4})[-/.年](\\d{1,2})[-/.月](\\d{1,2})日?)?\\s*(?:(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?\\s*$"));
    const QRegularExpressionMatch m = kDateTime.match(text);
    if (!m.hasMatch() || (m.capturedLength(1) == 0 && m.capturedLength(4) == 0))
        return false;
    double days = 0;
    if (m.capturedLength(1) > 0) {
        int year = m.captured(1).toInt();
        if (m.capturedLength(1) <= 2)
            year += year < 30 ? 2000 : 1900;
        const QDate date(year, m.captured(2).toInt(), m.captured(3).toInt());
        if (!date.isValid() || year < 100)
            return false;
        days = double(QDate(1899, 12, 30).daysTo(date));
    }
    double fraction = 0;
    if (m.capturedLength(4) > 0) {
        const int h = m.captured(4).toInt();
        const int mi = m.captured(5).toInt();
        const int s = m.captured(6).toInt();
        if (h > 23 || mi > 59 || s > 59)
            return false;
        fraction = (h * 3600 + mi * 60 + s) / 86400.0;
    }
    // Before day 0 the fraction still counts forward from midnight, so it is subtracted.
    *oleDate = days < 0 ? days - fraction : days + fraction;
    return true;
}
