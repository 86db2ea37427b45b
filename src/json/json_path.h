#pragma once

#include <QString>

// The browser's node texts and paths. A path is "JSON" followed by one step per level: a
// member whose name is a script identifier (and no reserved word) as "." and the name, any
// other member as "['" name "']" with the name escaped for a single-quoted script string,
// an element as "[" index "]". The user's own script control (JScript) reads such a path
// after "Lobj" as well as the engine here does.

// The root node's text and path.
inline const QString kJsonRootText = QStringLiteral("JSON");

// An element's node text: "数组:" and its index.
QString jsonElementText(qint64 index);

// True when the name can follow a dot in JScript: an identifier (CJK letters included) that
// is no reserved word.
bool isJsonDottedName(const QString& name);

QString jsonMemberStep(const QString& name);
QString jsonElementStep(qint64 index);

// The expression tail of a path: the path without its leading "JSON" (only that one).
QString jsonExpressionTail(const QString& path);

// A path's expression tail split before its last step: the tail of the value that holds the
// node, and the node's member name or index as a script literal. False for the root's empty
// tail and for any text that is not a path of steps.
bool jsonSplitLastStep(const QString& tail, QString* holderTail, QString* key);

// What "生成易语言代码" copies for a path: a routine that parses #常量1 with _JSON and
// reads the path's tail with EvaString, the tail written as an Easy Language text literal.
QString jsonPathSnippet(const QString& path);
