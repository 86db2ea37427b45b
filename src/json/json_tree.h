#pragma once

#include "json/json_document.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

// What a node of the browser's tree holds, by the value's real type.
enum class JsonNodeKind : char {
    Leaf, // a string, number, Boolean or null
    EmptyObject,
    Object, // with members
    EmptyArray,
    Array, // with elements
};

inline bool jsonKindHasChildren(JsonNodeKind kind)
{
    return kind == JsonNodeKind::Object || kind == JsonNodeKind::Array;
}

inline bool jsonKindIsArray(JsonNodeKind kind)
{
    return kind == JsonNodeKind::Array || kind == JsonNodeKind::EmptyArray;
}

// A child listed by JsonTree::children. name is valid only during the call.
struct JsonChild {
    JsonNodeKind kind = JsonNodeKind::Leaf;
    QStringView name; // an object's member; empty for an array's element
    int node = -1; // for a child with children: the number to list them by
};

// A node met by JsonTree::walk. name is valid only during the call.
struct JsonWalkNode {
    JsonNodeKind kind = JsonNodeKind::Leaf;
    bool isMember = false; // else an element
    QStringView name; // a member's name
    qint64 index = 0; // its place among its siblings, from 0
    int depth = 1; // 1 for the root's children
};

// The browser's view of a document's value, read with one script call per listing: the
// children of a node (as a node is expanded), or every node at once (for lanzhou-cli). The
// engine walks its own value; no node costs an engine, a stringify or a parse of its own.
// Children come in the engine's for-in order, or by index.
//
// Uses the document's engine, so the same threads rule applies.
class JsonTree {
public:
    explicit JsonTree(const JsonDocument& document);

    // Makes the document's value node 0, forgetting earlier nodes, and gives its kind.
    JsonNodeKind root();
    // Lists children start .. start + count - 1 of a node, in order; ofObject says whether the
    // node is an object. False when the engine fails.
    bool children(int node, bool ofObject, qint64 start, qint64 count,
                  const std::function<void(const JsonChild&)>& visit);
    // Every node below the root in tree order; rootKind receives the root's kind.
    bool walk(JsonNodeKind* rootKind, const std::function<void(const JsonWalkNode&)>& visit);

private:
    JsonDocument m_document;
};
