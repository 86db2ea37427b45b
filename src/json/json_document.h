#pragma once

#include "script/script_host.h"
#include "script/variant.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// How a parse that may take long reports and is stopped: called between pieces of the work
// with the characters done and the total; returning false stops the parse.
using JsonParseProgress = std::function<bool(qint64 done, qint64 total)>;

struct JsonParseReport {
    bool parsed = false; // what Parse returns: an object or an array came back
    bool stopped = false; // the progress callback stopped it; the value is unchanged
    int depth = -1; // the nesting depth of the text parsed, when it was checked natively
};

// A JSON value held in a script engine as the script variable Lobj (the class generated
// code calls _JSON). Every operation is one script expression or function call in that
// engine; nothing is kept in native structures.
//
// Path, member-expression and index arguments go into the expression as they stand. Key
// and text arguments go in as the contents of a quoted script string, escaped, so any key
// or text is stored and looked up unchanged.
//
// Failures raise nothing and show nothing: a failed evaluation (no engine, a script error,
// an invalid path, an undefined value) gives the empty text, 0, false or no entries.
//
// A copy shares the engine, and so the value. One thread at a time may use a document and
// its copies; a parse may run on a worker thread while no other thread uses them.
class JsonDocument {
public:
    JsonDocument();
    ~JsonDocument();
    JsonDocument(const JsonDocument& other);
    JsonDocument& operator=(const JsonDocument& other);

    // Turns an object literal with bare or single-quoted member names into JSON: outside
    // string literals, a member name after "{" or "," (blanks skipped) and before ":" that is
    // bare (letters, digits, "_", "$", non-ASCII letters) is put in double quotes, and one in
    // single quotes gets double quotes instead. Nothing else changes.
    static void Repair(QString& text);
    // A new engine running the document script, holding an empty object.
    void Init();
    // The member (or element) as a document of its own, with its own engine.
    JsonDocument GetObject(const QString& key) const;
    // Parses the text (no text: "{}") into Lobj. True when it gives an object or an array.
    // A text that fails is tried once more with every "\x" removed and Repair applied, and
    // is changed in place to that; a text that parses is never changed. Lobj keeps the
    // last value that parsed, also a number or a string, for which this returns false.
    bool Parse();
    bool Parse(QString& text);
    QString ToText() const;
    bool Exists(const QString& member) const;
    int PushText(const QString& text);
    int PushNumber(double number);
    int PushBool(bool value);
    int PushDate(double date);
    int PushObject(const JsonDocument& document);
    int Length() const;
    JsonDocument GetItemObject(int index) const;
    QString GetItemText(int index) const;
    double GetItemNumber(int index) const;
    bool GetItemBool(int index) const;
    double GetItemDate(int index) const;
    // The VariantKind code 0 to 5 of the member expression's value; 255 for any other kind.
    int TypeOf(const QString& member) const;
    int RemoveAt(int index, int count = 1);
    void Delete(const QString& key);
    QString GetText(const QString& key) const;
    Variant EvaString(const QString& path) const;
    bool ApplyExpression(const QString& tail);
    QString Stringify(const QString& path) const;
    QByteArray GetBytes(const QString& key) const;
    double GetNumber(const QString& key) const;
    bool GetBool(const QString& key) const;
    double GetDate(const QString& key) const;
    int GetAllKeys(QStringList& keys) const;
    int GetAllValues(QStringList& values) const;
    bool SetObject(const QString& key, const JsonDocument& document);
    bool SetText(const QString& key, const QString& text);
    bool SetBytes(const QString& key, const QByteArray& bytes);
    bool SetNumber(const QString& key, double number);
    bool SetBool(const QString& key, bool value);
    bool SetDate(const QString& key, double date);
    // From now on the document uses that engine (its Lobj); the previous one is released.
    void AttachEngine(const ScriptHost& engine);

    // Parse, reporting progress and stoppable from progress. With progress, a text longer
    // than pieceChars is checked natively and handed to the engine a piece at a time, giving
    // the same value as one JSON.parse of it; a stopped parse leaves Lobj as it was and the
    // text unchanged.
    JsonParseReport parseText(QString& text, const JsonParseProgress& progress = {},
                              qsizetype pieceChars = kPieceChars);
    // The same for UTF-8 text, which stays as it is: the pieces are decoded one at a time.
    JsonParseReport parseUtf8(QByteArrayView text, const JsonParseProgress& progress = {},
                              qsizetype pieceChars = kPieceChars);

    // The engine, for the browser's walks; empty before Init or Parse.
    std::optional<ScriptHost>& engine() const { return m_engine; }
    // Evaluates an expression in the engine (Empty without one).
    Variant evaluate(const QString& expression) const;
    Variant run(const QString& procedure, const QList<Variant>& args = {}) const;

    // Characters handed to the engine at a time by a parse with progress.
    static constexpr qsizetype kPieceChars = 256 * 1024;

private:
    bool attempt(const QString& text, const JsonParseProgress& progress, qsizetype pieceChars, JsonParseReport* report);
    void retry(QString& text, const JsonParseProgress& progress, qsizetype pieceChars, JsonParseReport* report);
    JsonDocument subDocument(const QString& expression) const;

    mutable std::optional<ScriptHost> m_engine;
};

// Escapes a text for the inside of a quoted script string (either quote): backslash, both
// quotes, CR, LF and the two Unicode line separators.
QString scriptStringContent(const QString& text);

// A double as script source that reads back as the same double.
QString scriptNumberText(double value);

// UTF-8 text without a leading byte-order mark.
QByteArrayView withoutByteOrderMark(QByteArrayView utf8);

// Reads a list packed by the document script; false when the text is not such a list.
bool unpackJsonTexts(QStringView packed, QStringList* list);
