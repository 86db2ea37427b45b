#pragma once

#include <QString>
#include <QStringList>

// The placeholder names of an expression, in order of appearance: the text between each "{"
// and the first "}" after it (possibly empty), the search going on after that "}". A "{"
// without a "}" after it ends the list; a name that occurs twice is listed twice.
QStringList scriptSnippetPlaceholders(const QString& expression);

// The Easy Language routine "JS计算" that evaluates the expression through _Jscript: one text
// parameter per placeholder, each put in place of its "{name}" before the evaluation. The
// expression and the "{name}" texts are written as Easy Language text literals, so a double
// quote in them never breaks the line. CR LF line breaks, none after the last line.
QString buildScriptSnippet(const QString& expression);
