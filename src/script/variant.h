#pragma once

#include <QList>
#include <QString>

#include <memory>

// The program's classification of script values. The numbering is the one the script page
// prints and callers compare against, so it never changes.
enum class VariantKind {
    Other = -1,
    Empty = 0,
    Number = 1,
    Text = 2,
    Boolean = 3,
    Date = 4,
    Object = 5,
    ErrorValue = 6,
    NumberArray = 7,
    TextArray = 8,
    BooleanArray = 9,
    DateArray = 10,
    ObjectArray = 11,
    ErrorValueArray = 12,
    VariantArray = 13,
};

// The kind of an OLE Automation type tag (VARTYPE): the low 12 bits name the element,
// 0x2000 marks an array, the by-reference bit is ignored. Values that cross the script
// boundary from elsewhere (stored snippets, other hosts) are classified with it.
VariantKind variantKindOfTag(unsigned short varType);

class Variant;

// An object a caller hands to scripts (AddObject). Scripts reach its members by name, with
// letter case ignored; methods are called as functions, properties are read as values.
// Called on the thread that runs the script.
class HostObject {
public:
    struct Member {
        QString name;
        bool method = false;
    };

    virtual ~HostObject();
    virtual QList<Member> members() const = 0;
    virtual Variant property(const QString& name);
    virtual Variant invoke(const QString& name, const QList<Variant>& args);
};

namespace scriptdetail {
struct ObjectData;
}

// A reference to a script object (or to a host object). Empty when the value held none.
// Keeps the engine that made it alive; member calls record the thread's last-call status
// like the host's own operations.
class ScriptObject {
public:
    ScriptObject();
    explicit ScriptObject(std::shared_ptr<HostObject> host);
    explicit ScriptObject(std::shared_ptr<scriptdetail::ObjectData> data);
    ~ScriptObject();
    ScriptObject(const ScriptObject&);
    ScriptObject& operator=(const ScriptObject&);

    bool isNull() const;
    // The value of a property; Empty when it is missing or reading it fails.
    Variant get(const QString& name) const;
    // Calls a method of the object with the arguments; Empty on failure.
    Variant call(const QString& method, const QList<Variant>& args = {}) const;
    // Calls the object itself, when it is a function.
    Variant callSelf(const QList<Variant>& args = {}) const;

    std::shared_ptr<HostObject> hostObject() const;
    const std::shared_ptr<scriptdetail::ObjectData>& data() const { return m_data; }

private:
    std::shared_ptr<scriptdetail::ObjectData> m_data;
};

// A value crossing the script boundary: every argument and every result. A plain value
// object: copying is cheap and the copy is independent (objects are shared references).
class Variant {
public:
    Variant(); // Empty
    explicit Variant(const QString& text);
    explicit Variant(const char* utf8Text);
    explicit Variant(double number);
    explicit Variant(int number);
    explicit Variant(bool value);
    explicit Variant(const ScriptObject& object);

    static Variant null(); // kind Other, a script null
    static Variant fromDate(double oleDate); // days since 1899-12-30, local time
    // A whole number too large for a double, kept as its exact decimal text (kind Number).
    static Variant fromBigInteger(const QString& decimal, double approximate);
    // A value of an array kind; every conversion of an array fails, as for the original.
    static Variant arrayOf(VariantKind arrayKind);

    VariantKind kind() const { return m_kind; }
    bool isEmpty() const { return m_kind == VariantKind::Empty; }

    // The conversions the callers use, each with its fixed value when the coercion fails:
    // text "" (true is "-1", false "0", numbers with 15 significant digits), number 0,
    // Boolean false, date -657434.0 (100-01-01), object empty.
    QString toText() const;
    double toNumber() const;
    bool toBoolean() const;
    double toDate() const;
    ScriptObject toObject() const;

    // The raw stored values, for the engine side.
    double rawNumber() const { return m_number; }
    const QString& rawText() const { return m_text; }
    bool rawBoolean() const { return m_boolean; }

private:
    VariantKind m_kind = VariantKind::Empty;
    double m_number = 0;
    bool m_boolean = false;
    QString m_text; // text value, or the exact decimal of a big integer
    ScriptObject m_object;
};

// The text a double takes when coerced to text: 15 significant digits, "E" notation below
// 1E-04 and from 1E+15 on ("1E+21", "1.5E-07"), no negative zero; NaN and the infinities in
// the script's own words.
QString variantNumberText(double value);

// Date texts as the system's short date and time format ("2024/3/5 6:07:08"; the date alone at
// midnight, the time alone on day 0) and back; fromDateText gives false when it cannot parse.
QString variantDateText(double oleDate);
bool variantDateFromText(const QString& text, double* oleDate);

// The smallest and largest dates a date value may hold, and the failed-coercion date.
constexpr double kMinOleDate = -657434.0;
constexpr double kMaxOleDate = 2958465.99999999;
constexpr double kFailedOleDate = -657434.0;
