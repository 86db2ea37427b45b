#pragma once

#include <QString>

// What went wrong in the most recent failed script call: the engine's description, a number
// from the fixed table below, the line and column (counted from 1; 0 when the engine names
// none) and the source line they point at.
class ScriptError {
public:
    ScriptError() = default;
    ScriptError(const QString& description, int number, int line, int column, const QString& text);

    const QString& Description() const { return m_description; }
    int Number() const { return m_number; }
    int Line() const { return m_line; }
    int Column() const { return m_column; }
    const QString& Text() const { return m_text; }
    bool isEmpty() const { return m_number == 0 && m_description.isEmpty(); }

private:
    QString m_description;
    int m_number = 0;
    int m_line = 0;
    int m_column = 0;
    QString m_text;
};

// The kinds of failure a script call can end in.
enum class ScriptErrorKind {
    Syntax, // the code does not parse
    Reference, // a name that is not defined
    Type, // a value used as something it is not (not a function, not an object)
    Range, // a number out of range, the call stack exhausted
    Uri, // a malformed URI component
    Eval,
    Thrown, // anything else a script throws (Error objects, plain values)
    Stopped, // stopped from outside, or it ran past the time limit
    NoLanguage, // the host has no usable script language
};

// The error number reported for each kind: the numbers that scripts written for the
// original script control compare against (1002 syntax error, 5009 undefined name, ...).
int scriptErrorNumber(ScriptErrorKind kind);

// The kind of an error object from its constructor name ("TypeError", ...).
ScriptErrorKind scriptErrorKindOfName(const QString& errorName);

// Line n (from 1) of a source text, without its line break; empty when there is none.
// Lines end at CR LF, CR or LF, as the editor counts them.
QString sourceLine(const QString& source, int line);
