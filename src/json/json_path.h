#pragma once

#include <QString>

#include <vector>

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

// The notations a path can be written in: "e" (the paths above), "js" (the same without the
// leading "JSON"), "jsonpath" ("$" and its steps) and "jq" ("." and its steps). Each writes a
// name that is not an identifier of its language in brackets, quoted as its strings are.
enum class JsonNotation : char { E, Js, JsonPath, Jq };
inline constexpr JsonNotation kJsonNotations[]
    = {JsonNotation::E, JsonNotation::Js, JsonNotation::JsonPath, JsonNotation::Jq};
QString jsonNotationName(JsonNotation notation);
bool jsonNotationFromName(const QString& name, JsonNotation* notation);

// One step of a path: a member by name or an element by index.
struct JsonPathStep {
    bool isIndex = false;
    qint64 index = 0;
    QString name;
    bool operator==(const JsonPathStep&) const = default;
};

// A path from its steps. parsedAt, when given, tells after how many steps the value is a
// string whose text is JSON, read as a document of its own (for the steps after it).
QString jsonPathText(const std::vector<JsonPathStep>& steps, JsonNotation notation,
                     const std::vector<size_t>& parsedAt = {});
// The steps of a path in any notation (the notation told by how it begins: "JSON", "$",
// "." or a name; a path with "|" between parts (jq's "| fromjson |", or the other
// notations' "→") goes through JSON held in strings, each part's start in parsedAt).
// False for a text that is no path. A js path whose first name is "JSON", or "$" and then a step, reads as
// an e or a JSONPath path unless the notation is given.
bool parseJsonPath(const QString& path, std::vector<JsonPathStep>* steps, std::vector<size_t>* parsedAt = nullptr,
                   const JsonNotation* notation = nullptr);
