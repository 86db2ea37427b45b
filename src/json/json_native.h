#pragma once

#include "json/json_document.h"
#include "json/json_path.h"
#include "json/json_tree.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

struct JsonNativeParse;
enum class JsonNativeMode;

// A JSON document's tree read natively (simdjson) from its UTF-8 text, for the browser: the
// tree, the search and the value box. It keeps the text and, per value, where it is written
// and how far its subtree reaches (nine bytes a value), so each number reads as written and a
// name is decoded only when it is shown. Children come in the engine's for-in order: names
// that are array indexes first, ascending, then the rest in the order written, a name given
// twice in the place of its first writing with the value of its last, as JSON.parse gives.
//
// Immutable once built: any thread may read it.
class JsonNativeTree {
public:
    using Node = std::uint32_t;
    static constexpr Node kRoot = 0;

    JsonNodeKind kind(Node node) const { return JsonNodeKind(m_kind[node] & kKindMask); }
    // The node after its subtree, in the order written.
    Node subtreeEnd(Node node) const
    {
        return (m_kind[node] & kContainer) ? m_containerEnd[containerRank(node)] : node + 1;
    }
    qsizetype nodeCount() const { return qsizetype(m_kind.size()); }
    // The text parsed (after what was set aside), from its first character.
    const char* data() const { return m_text.constData() + m_base; }
    qsizetype size() const { return m_text.size() - m_base; }

    // How many containers (objects and arrays, empty ones too) come before the node (or
    // the end of the tree), and the end of the subtree of the container with that many
    // before it: for walks that count them as they go.
    std::size_t containersBefore(Node node) const
    {
        return node == Node(m_kind.size()) ? m_containerEnd.size() : containerRank(node);
    }
    Node containerEnd(std::size_t containersBefore) const { return m_containerEnd[containersBefore]; }

    // A container's children in for-in order.
    std::vector<Node> children(Node node) const;
    // True when a container's children in for-in order are those written, in that order.
    bool childrenAsWritten(Node node) const { return !(m_kind[node] & kReordered); }

    // A member's name (nodes below an object only).
    QString name(Node member) const;
    // The name's JSON text as written, quotes left out.
    // escaped, when given, is set when the name has an escape.
    QByteArrayView rawName(Node member, bool* escaped = nullptr) const;
    // A leaf's JSON text as written (a string with its quotes).
    QByteArrayView rawLeaf(Node leaf, bool isMember) const;
    // The same for a member leaf whose rawName is known, which spares reading the name again;
    // escaped, when given, is set when a string has an escape.
    QByteArrayView rawLeafAfter(QByteArrayView rawName, bool* escaped = nullptr) const;

    // The node's value as JSON.stringify writes it, numbers as written, members in for-in
    // order; at most limit characters (complete says whether all of it fit).
    QString stringify(Node node, bool isMember, qsizetype limit, bool* complete) const;

private:
    friend class JsonNativeBuilder;
    friend class JsonNativeMatcher;
    friend JsonNativeParse parseJsonNative(const QByteArray& utf8, const JsonParseProgress& progress,
                                           JsonNativeMode mode);
    static constexpr std::uint8_t kKindMask = 0x0F;
    static constexpr std::uint8_t kReordered = 0x80; // an object whose for-in order differs
    static constexpr std::uint8_t kContainer = 0x40; // an object or array, with an entry in m_containerEnd

    qsizetype valueOffset(Node node, bool isMember) const;
    QByteArrayView leafAt(qsizetype at, bool* escaped = nullptr) const;
    // Where the node is written (see m_offsetInRun).
    qsizetype offset(Node node) const;
    // How many containers come before the node.
    std::size_t containerRank(Node node) const;

    QByteArray m_text; // with room after its end for simdjson's padding
    qsizetype m_base = 0; // a byte-order mark before the text
    // Where each node is written (a member: its name's quote; an element leaf: its value; an
    // element container: nowhere needed), in two bytes: past the first such place in its run
    // of kRankRun nodes (m_runOffset), or kFarOffset with the place in m_farOffset.
    static constexpr std::uint16_t kFarOffset = 0xFFFF;
    std::vector<std::uint16_t> m_offsetInRun;
    std::vector<std::uint32_t> m_runOffset;
    std::vector<std::pair<Node, std::uint32_t>> m_farOffset; // by node
    std::vector<std::uint8_t> m_kind;
    // A leaf's subtree ends at the next node; only containers keep where theirs ends, found
    // by counting the containers before them: from m_containersBefore per run of
    // kRankRun nodes, then the kContainer bits of the nodes before them in that run.
    static constexpr Node kRankRun = 64;
    std::vector<Node> m_containerEnd;
    std::vector<std::uint32_t> m_containersBefore;
};

// A node met by walkJsonNative.
struct JsonNativeStep {
    JsonNativeTree::Node node = 0;
    JsonNodeKind kind = JsonNodeKind::Leaf;
    bool isMember = false; // else an element
    qint64 index = 0; // its place among its siblings, from 0
    int depth = 1; // 1 for the root's children
};

// Every node below the root in tree order (each container's children, in for-in order, right
// after it); visit returns false to stop the walk, and then so does this.
bool walkJsonNative(const JsonNativeTree& tree, const std::function<bool(const JsonNativeStep&)>& visit);

// The nodes whose name or value (a string's text, a number or literal as written) contains
// the text, ignoring the case of Latin letters, in tree order. Stops, giving what it found,
// when keepGoing answers false (asked every few thousand nodes). firstHit, when given, hears
// of the first hit as soon as it is found.
std::vector<JsonNativeTree::Node> searchJsonNative(const JsonNativeTree& tree, const QString& text,
                                                   const std::function<bool()>& keepGoing = {},
                                                   const std::function<void(JsonNativeTree::Node)>& firstHit = {});

// A hit of searchJsonNativeAll: the strings holding JSON that lead to it, each a node of the
// tree the one before holds (the first of the document's), and last the node found.
using JsonNativeHit = std::vector<JsonNativeTree::Node>;
// searchJsonNative, also through the JSON held in strings when inStrings is true (each such
// string's nodes right after it, as the tree opens them).
std::vector<JsonNativeHit> searchJsonNativeAll(const JsonNativeTree& tree, const QString& text, bool inStrings,
                                               const std::function<bool()>& keepGoing = {},
                                               const std::function<void(const JsonNativeHit&)>& firstHit = {});

// The path from the root to a node: per level the container's node and the row (in for-in
// order) of the next node below it. Empty for the root; false when the node is not there.
struct JsonNativeLevel {
    JsonNativeTree::Node container = 0;
    int row = 0;
};
bool jsonNativeAncestry(const JsonNativeTree& tree, JsonNativeTree::Node node, std::vector<JsonNativeLevel>* levels);

// Whether a node's name or value contains the text, as searchJsonNative matches.
class JsonNativeMatcher {
public:
    explicit JsonNativeMatcher(const QString& text);
    bool matches(const JsonNativeTree& tree, JsonNativeTree::Node node, bool isMember) const;

private:
    bool contains(QByteArrayView raw, bool isString, bool escaped) const;
    QString m_text;
    QByteArray m_needle;
    bool m_bytewise = true;
    bool m_ascii = false;
    bool m_caseless = false;
};

// The steps of the path of a node whose ancestry is given.
std::vector<JsonPathStep> jsonNativeSteps(const JsonNativeTree& tree, const std::vector<JsonNativeLevel>& levels);

// The tree of the JSON object or array a string leaf holds (blanks around it allowed); none
// for any other leaf.
std::shared_ptr<const JsonNativeTree> jsonInString(const JsonNativeTree& tree, JsonNativeTree::Node leaf,
                                                   bool isMember);

// What JsonValueEdit shows for the node at the steps (parsedAt: where the path goes on in the
// JSON a string holds), as jsonValueText shows it; empty when there is no such node.
QString jsonNativeValueText(const std::shared_ptr<const JsonNativeTree>& tree, const std::vector<JsonPathStep>& steps,
                            const std::vector<size_t>& parsedAt = {});
// The same for a node whose tree and place are known.
QString jsonNativeNodeText(const JsonNativeTree& tree, JsonNativeTree::Node node, bool isMember);

// The node a member or element step leads to from a container; false when there is none.
bool jsonNativeChild(const JsonNativeTree& tree, JsonNativeTree::Node container, const JsonPathStep& step,
                     JsonNativeTree::Node* child);

// What the browser's parse did with a text.
struct JsonNativeParse {
    bool ok = false;
    bool stopped = false;
    QString errorLine; // on failure: kJsonParseErrorText, where and why
    QString setAside; // what was left out to read the text as JSON; empty for plain JSON
    std::shared_ptr<const JsonNativeTree> tree;
};

// Parses UTF-8 text as the page's "解析" does: plain JSON; else the value inside a function
// call, with comments and commas before a closing bracket set aside; else the text after the
// repair _JSON makes ("\x" removed, bare and single-quoted names quoted). The top-level value
// must be an object or an array nested at most kJsonBrowserMaxDepth deep. Texts longer than
// 4 GiB are refused. Progress reports bytes; returning false stops the parse.
// What a parse takes besides plain JSON.
enum class JsonNativeMode {
    Browser, // all of the above
    Engine, // no call, comments or extra commas: what the engine's document takes
    Strict, // plain JSON only, as JSON.parse (still an object or an array on top)
};
JsonNativeParse parseJsonNative(const QByteArray& utf8, const JsonParseProgress& progress = {},
                                JsonNativeMode mode = JsonNativeMode::Browser);

// Decodes the inside of a JSON string (valid, quotes left out) into a QString; lone
// surrogates stay as they are, as in the engine.
QString decodeJsonString(QByteArrayView raw);

// What was set aside from a text so that it reads as JSON: the function call around the
// value, comments, commas before a closing bracket. Each is replaced by blanks (line breaks
// kept), so every place in the text stays where it was.
struct JsonLenientText {
    QByteArray text;
    QString callee; // the function called around the value, when there was one
    int comments = 0;
    int commas = 0;
    bool changed() const { return !callee.isEmpty() || comments > 0 || commas > 0; }
    // "已略去：…" naming what was set aside.
    QString description() const;
};
JsonLenientText jsonSetAside(QByteArrayView utf8);
