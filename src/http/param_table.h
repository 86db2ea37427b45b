#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The query string of a URL and a form body taken apart into name/value rows, and the
// rows written back after one value was edited. Nothing is decoded or encoded: names and
// values are shown and written exactly as typed.

// Cuts text at every separator: each separator ends a part (so two in a row give an empty
// part), the rest after the last one is a part only when it is not empty, and an empty
// text gives no parts. An empty separator cuts nothing: a text is then its only part.
// Request lines, cookies, form bodies and declarations are all cut this one way.
QStringList splitParts(const QString& text, const QString& separator);

struct ParamRow {
    QString key; // before the first "="; empty when the part has none
    QString value; // after the first "=", so "a=b==" keeps "b=="
    QString part; // the part as typed, written back unchanged unless its value was edited
};

// Rows of "name=value" parts separated by "&".
QList<ParamRow> parseParams(const QString& text);

// Rows of the query string: the text after the last "?" of the URL, none without a "?".
QList<ParamRow> parseQuery(const QString& url);

// The row with its value replaced: key "=" value. A part that had no "=" keeps its whole
// text as the name.
ParamRow withValue(const ParamRow& row, const QString& value);

// The parts of the rows in order, each followed by "&".
QString joinParams(const QList<ParamRow>& rows);

// The URL with its query (the text after the last "?") replaced by the joined rows.
QString replaceQuery(const QString& url, const QString& query);
