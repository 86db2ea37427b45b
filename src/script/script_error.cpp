#include "script/script_error.h"

ScriptError::ScriptError(const QString& description, int number, int line, int column, const QString& text)
    : m_description(description)
    , m_number(number)
    , m_line(line)
    , m_column(column)
    , m_text(text)
{
}

int scriptErrorNumber(ScriptErrorKind kind)
{
    switch (kind) {
    case ScriptErrorKind::Syntax:
        return 1002; // Syntax error
    case ScriptErrorKind::Reference:
        return 5009; // 'x' is undefined
    case ScriptErrorKind::Type:
        return 438; // Object doesn't support this property or method
    case ScriptErrorKind::Range:
        return 28; // Out of stack space (the usual range error)
    case ScriptErrorKind::Uri:
        return 5025; // The URI to be decoded is not a valid encoding
    case ScriptErrorKind::Eval:
        return 5022; // Exception thrown and not caught
    case ScriptErrorKind::Thrown:
        return 5022; // Exception thrown and not caught
    case ScriptErrorKind::Stopped:
        return 18; // User interrupt occurred
    case ScriptErrorKind::NoLanguage:
        return 1000; // no script language selected
    }
    return 5022;
}

ScriptErrorKind scriptErrorKindOfName(const QString& errorName)
{
    if (errorName == QLatin1String("SyntaxError"))
        return ScriptErrorKind::Syntax;
    if (errorName == QLatin1String("ReferenceError"))
        return ScriptErrorKind::Reference;
    if (errorName == QLatin1String("TypeError"))
        return ScriptErrorKind::Type;
    if (errorName == QLatin1String("RangeError"))
        return ScriptErrorKind::Range;
    if (errorName == QLatin1String("URIError"))
        return ScriptErrorKind::Uri;
    if (errorName == QLatin1String("EvalError"))
        return ScriptErrorKind::Eval;
    return ScriptErrorKind::Thrown;
}

QString sourceLine(const QString& source, int line)
{
    if (line < 1)
        return {};
    qsizetype start = 0;
    const qsizetype n = source.size();
    for (int current = 1; current < line; ++current) {
        while (start < n && source[start] != u'\r' && source[start] != u'\n')
            ++start;
        if (start >= n)
            return {};
        if (source[start] == u'\r' && start + 1 < n && source[start + 1] == u'\n')
            ++start;
        ++start;
    }
    qsizetype end = start;
    while (end < n && source[end] != u'\r' && source[end] != u'\n')
        ++end;
    return source.mid(start, end - start);
}
