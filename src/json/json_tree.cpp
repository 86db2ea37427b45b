/*
 * Turns the compact text replies of the document's script functions into tree nodes for the
 * browser. root, children and walk each run one script function and decode its reply with kindOf,
 * readNumber and readName. Each node is one letter for its kind, and member names are packed as a
 * length, ":" and the name. The node numbers that children hands out are the ones later passed
 * back to list those nodes' own children.
 */
#include "json/json_tree.h"

namespace {

// A lower-case letter marks an empty object or array, an upper-case letter one with children, and
// l a leaf.
bool kindOf(QChar c, JsonNodeKind* kind)
{
    switch (c.unicode()) {
    case u'l':
        *kind = JsonNodeKind::Leaf;
        return true;
    case u'o':
        *kind = JsonNodeKind::EmptyObject;
        return true;
    case u'O':
        *kind = JsonNodeKind::Object;
        return true;
    case u'a':
        *kind = JsonNodeKind::EmptyArray;
        return true;
    case u'A':
        *kind = JsonNodeKind::Array;
        return true;
    default:
        return false;
    }
}

// Reads a decimal number ended by the given character, moving past that character.
bool readNumber(QStringView text, qsizetype* i, QChar end, qint64* number)
{
    const qsizetype begin = *i;
    qint64 value = 0;
    // Stopping at 2^50 keeps value * 10 + digit inside qint64. A longer number leaves a digit
    // where the end character is expected, so it is refused.
    while (*i < text.size() && text[*i] >= u'0' && text[*i] <= u'9' && value < (qint64(1) << 50)) {
        value = value * 10 + (text[*i].unicode() - u'0');
        ++*i;
    }
    if (*i == begin || *i >= text.size() || text[*i] != end)
        return false;
    ++*i;
    *number = value;
    return true;
}

// A packed name at i: its length, ":" and the name.
bool readName(QStringView text, qsizetype* i, QStringView* name)
{
    qint64 length = 0;
    // The length is checked against what remains, so mid never reads past the text, and a name cut
    // short fails.
    if (!readNumber(text, i, u':', &length) || length > text.size() - *i)
        return false;
    *name = text.mid(*i, length);
    *i += length;
    return true;
}

} // namespace

JsonTree::JsonTree(const JsonDocument& document)
    : m_document(document)
{
}

JsonNodeKind JsonTree::root()
{
    JsonNodeKind kind = JsonNodeKind::Leaf;
    const QString text = m_document.run(QStringLiteral("JsonTreeRoot")).toText();
    // Any reply other than a single known letter is taken as a Leaf.
    if (text.size() != 1 || !kindOf(text.at(0), &kind))
        return JsonNodeKind::Leaf;
    return kind;
}

bool JsonTree::children(int node, bool ofObject, qint64 start, qint64 count,
                        const std::function<void(const JsonChild&)>& visit)
{
    // The reply is the next node number, ";", then per child its letter and, for an object, its
    // packed name. Example: "5;O1:xl1:y" visits x as an Object with node 5, then y as a Leaf with
    // node -1.
    const QString text
        = m_document
              .run(QStringLiteral("JsonTreeChildren"), {Variant(node), Variant(double(start)), Variant(double(count))})
              .toText();
    qsizetype i = 0;
    qint64 nextNode = 0;
    if (!readNumber(text, &i, u';', &nextNode))
        return false;
    JsonChild child;
    while (i < text.size()) {
        // On false, visit may already have run for earlier children.
        if (!kindOf(text.at(i++), &child.kind))
            return false;
        if (ofObject && !readName(text, &i, &child.name))
            return false;
        child.node = jsonKindHasChildren(child.kind) ? int(nextNode++) : -1;
        visit(child);
    }
    return true;
}

bool JsonTree::walk(JsonNodeKind* rootKind, const std::function<void(const JsonWalkNode&)>& visit)
{
    // The walk of a big document takes longer than a call is normally allowed; it is handed
    // over a part at a time, so no copy of the whole tree's text is ever made.
    constexpr int kPartChars = 1 << 20;
    std::optional<ScriptHost>& engine = m_document.engine();
    if (!engine)
        return false;
    const int timeout = engine->GetTimeout();
    // The old timeout is restored before returning, after a failure too.
    engine->SetTimeout(-1);
    struct Level {
        bool isObject;
        qint64 next;
    };
    std::vector<Level> levels;
    bool first = true;
    bool more = true;
    bool ok = true;
    JsonWalkNode node;
    while (more && ok) {
        const QString text = m_document.run(QStringLiteral("JsonTreeWalk"), {Variant(kPartChars)}).toText();
        const QStringView part(text);
        if (part.isEmpty() || (part[0] != u'+' && part[0] != u'.')) {
            ok = false;
            break;
        }
        // "+" means more parts follow; "." marks the last part.
        more = part[0] == u'+';
        qsizetype i = 1;
        if (first) {
            first = false;
            if (part.size() < 2 || !kindOf(part[1], rootKind)) {
                ok = false;
                break;
            }
            // The root's level, like any other, must be closed by ")" for the walk to succeed.
            // Example: {"a":1,"b":[2]} as ".Ol1:aA1:bl))" visits a (index 0, depth 1), b (1, 1),
            // then 2 (0, 2).
            if (*rootKind != JsonNodeKind::Leaf)
                levels.push_back({!jsonKindIsArray(*rootKind), 0});
            i = 2;
        }
        while (i < part.size() && ok) {
            if (part[i] == u')') {
                ok = !levels.empty();
                if (ok)
                    levels.pop_back();
                ++i;
                continue;
            }
            if (levels.empty() || !kindOf(part[i++], &node.kind)) {
                ok = false;
                break;
            }
            Level& level = levels.back();
            node.isMember = level.isObject;
            node.name = QStringView();
            // A name cut between two parts fails here, so each part must hold whole items.
            if (level.isObject && !readName(part, &i, &node.name)) {
                ok = false;
                break;
            }
            node.index = level.next++;
            node.depth = int(levels.size());
            visit(node);
            if (jsonKindHasChildren(node.kind))
                levels.push_back({node.kind == JsonNodeKind::Object, 0});
        }
    }
    // more is still set only when the walk stopped on a bad part; the walk's state in the engine
    // is then cleared.
    if (more)
        m_document.evaluate(QStringLiteral("JsonWalking = null"));
    engine->SetTimeout(timeout);
    return ok && levels.empty();
}
