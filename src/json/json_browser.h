#pragma once

#include "json/json_document.h"
#include "json/json_tree.h"

#include <QByteArrayView>
#include <QString>

// The JSON browser without its widgets: what the "Json解析" page and `lanzhou-cli json` both
// do with a text and a path.

// The deepest nesting the browser shows. Deeper documents are refused: every array opens
// expanded, and a tree view lays out expanded levels by recursion.
constexpr int kJsonBrowserMaxDepth = 1000;

// The message box's text when a text does not parse.
inline const QString kJsonParseErrorText = QStringLiteral("解析Json出错!");

struct JsonBrowserParse {
    bool ok = false;
    bool stopped = false;
    QString errorLine; // on failure: kJsonParseErrorText, where the engine stopped and why
};

// Parses the text into the document as the page's "解析" does (the document already Init'ed)
// and checks that the tree can be shown.
JsonBrowserParse parseForBrowser(JsonDocument& document, const QString& text, const JsonParseProgress& progress = {});
// The same for UTF-8 text (places count characters all the same).
JsonBrowserParse parseUtf8ForBrowser(JsonDocument& document, QByteArrayView utf8,
                                     const JsonParseProgress& progress = {});

// Where and why the page refuses a UTF-8 text it could not parse: kJsonParseErrorText, the
// line and column, and the reason.
QString jsonRefusalLine(QByteArrayView utf8);

// What JsonValueEdit shows for a path: the value's JSON, indented by BeautifyScript. A value
// longer than kJsonValueChars shows its beginning, followed by a line saying so.
QString jsonValueText(const JsonDocument& document, const QString& path);
constexpr qsizetype kJsonValueChars = 256 * 1024;

// BeautifyScript of a text, unless its indented form would run past maxChars (deep
// nesting indents every line by four blanks a level); then the text itself, and formatted
// is false.
QString formatJsonText(const QString& text, qsizetype maxChars, bool* formatted = nullptr);
// "格式化" stops there: BeautifyScript cannot be stopped, and closing the window waits for it,
// a few seconds at this size.
constexpr qsizetype kJsonFormatMaxChars = 64 * 1024 * 1024;

// An upper bound of the length of BeautifyScript's result for JSON-like text.
qint64 jsonFormattedSizeBound(QStringView text);
