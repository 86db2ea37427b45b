/*
 * Shows a JSON native tree as a lazy Qt item model: row 0 of the invisible top is node 0, the
 * document's root, and each index's internal id is its node's position in m_nodes. fetchMore lists
 * a node's children in runs of at most kListing, appending them to m_nodes, and index and childOf
 * find a row through firstChild or m_laterRuns. Opening a string appends its parsed tree to
 * m_trees and points the node's listTree at it, so its children come from that tree while its own
 * name still comes from the outer one. setTree and clear rebuild everything inside a model reset.
 */
#include "json/json_tree_model.h"

#include "json/json_path.h"

#include <QFont>

#include <algorithm>
#include <limits>

JsonTreeModel::JsonTreeModel(QObject* parent)
    : QAbstractItemModel(parent)
{
}

JsonTreeModel::~JsonTreeModel() = default;

void JsonTreeModel::setDocument(const JsonDocument& document)
{
    // The document goes through its text and a strict parse; a failed parse leaves the model empty
    // rather than keeping the old tree.
    const JsonNativeParse parsed = parseJsonNative(document.ToText().toUtf8(), {}, JsonNativeMode::Strict);
    if (parsed.ok)
        setTree(parsed.tree);
    else
        clear();
}

void JsonTreeModel::reset(std::shared_ptr<const JsonNativeTree> tree)
{
    // Called only between beginResetModel and endResetModel, so no view sees m_nodes half cleared.
    m_nodes.clear();
    m_laterRuns.clear();
    m_trees.clear();
    if (!tree)
        return;
    m_trees.push_back(std::move(tree));
    Node root;
    root.kind = m_trees[0]->kind(JsonNativeTree::kRoot);
    // A scalar root has nothing to list, so it starts complete and canFetchMore is false for it.
    root.complete = !jsonKindHasChildren(root.kind);
    m_nodes.push_back(root);
}

void JsonTreeModel::setTree(std::shared_ptr<const JsonNativeTree> tree, bool expandStrings)
{
    beginResetModel();
    m_expandStrings = expandStrings;
    reset(std::move(tree));
    endResetModel();
}

void JsonTreeModel::clear()
{
    beginResetModel();
    reset(nullptr);
    endResetModel();
}

std::shared_ptr<const JsonNativeTree> JsonTreeModel::tree() const
{
    return m_trees.empty() ? nullptr : m_trees[0];
}

int JsonTreeModel::childOf(const Node& parent, int node, int row) const
{
    // Precondition: row is below parent.childCount. Example: with kListing 1,000,000, row
    // 2,500,000 takes run index 2,500,000 / 1,000,000 - 1 = 1 (the second later run), at offset
    // 500,000.
    if (row < kListing)
        return parent.firstChild + row;
    const auto runs = m_laterRuns.find(node);
    return runs->second[size_t(row / kListing - 1)] + row % kListing;
}

int JsonTreeModel::nodeOf(const QModelIndex& index) const
{
    return index.isValid() ? int(index.internalId()) : -1;
}

QModelIndex JsonTreeModel::rootIndex() const
{
    return m_nodes.empty() ? QModelIndex() : createIndex(0, 0, quintptr(0));
}

QString JsonTreeModel::pathOf(const QModelIndex& index) const
{
    return pathOf(index, JsonNotation::E);
}

QString JsonTreeModel::pathOf(const QModelIndex& index, JsonNotation notation) const
{
    if (!index.isValid())
        return {};
    std::vector<JsonPathStep> steps;
    std::vector<size_t> parts; // counted from the end while walking up
    // Walks parent links up to, but not into, node 0, so the root adds no step.
    for (int node = nodeOf(index); node > 0; node = m_nodes[size_t(node)].parent) {
        const Node& n = m_nodes[size_t(node)];
        JsonPathStep step;
        if (n.isMember) {
            step.name = m_trees[size_t(n.tree)]->name(n.native);
        } else {
            step.isIndex = true;
            step.index = n.row;
        }
        steps.push_back(std::move(step));
        // Records where a parsed string begins, counted from the leaf end because steps are still
        // reversed.
        if (openedString(m_nodes[size_t(n.parent)]))
            parts.push_back(steps.size());
    }
    std::reverse(steps.begin(), steps.end());
    std::vector<size_t> parsedAt;
    for (auto it = parts.crbegin(); it != parts.crend(); ++it)
        parsedAt.push_back(steps.size() - *it);
    if (openedString(m_nodes[size_t(nodeOf(index))]))
        parsedAt.push_back(steps.size());
    // The entries were pushed from the leaf upward, so they are sorted into path order.
    std::sort(parsedAt.begin(), parsedAt.end());
    return jsonPathText(steps, notation, parsedAt);
}

QString JsonTreeModel::valueText(const QModelIndex& index) const
{
    const int node = nodeOf(index);
    if (node < 0)
        return {};
    const Node& n = m_nodes[size_t(node)];
    if (openedString(n))
        return jsonNativeNodeText(*m_trees[size_t(n.listTree)], JsonNativeTree::kRoot, false);
    return jsonNativeNodeText(*m_trees[size_t(n.tree)], n.native, n.isMember);
}

bool JsonTreeModel::isFilledArray(const QModelIndex& index) const
{
    const int node = nodeOf(index);
    return node >= 0 && m_nodes[size_t(node)].kind == JsonNodeKind::Array;
}

bool JsonTreeModel::canOpenString(const QModelIndex& index) const
{
    const int node = nodeOf(index);
    // Node 0 is the root, which is no string and cannot be opened.
    if (node <= 0)
        return false;
    const Node& n = m_nodes[size_t(node)];
    return !openedString(n) && n.kind == JsonNodeKind::Leaf
           && jsonInString(*m_trees[size_t(n.tree)], n.native, n.isMember) != nullptr;
}

bool JsonTreeModel::open(Node& node)
{
    // listTree is a short, so the number of trees is capped below its maximum.
    if (m_trees.size() >= size_t(std::numeric_limits<short>::max()))
        return false;
    auto inner = jsonInString(*m_trees[size_t(node.tree)], node.native, node.isMember);
    if (!inner)
        return false;
    node.kind = inner->kind(JsonNativeTree::kRoot);
    // The index the inner tree gets once pushed. tree and native are left alone, so listTree !=
    // tree now marks the node as opened.
    node.listTree = short(m_trees.size());
    node.listed = JsonNativeTree::kRoot;
    node.complete = !jsonKindHasChildren(node.kind);
    m_trees.push_back(std::move(inner));
    return true;
}

bool JsonTreeModel::openString(const QModelIndex& index)
{
    const int node = nodeOf(index);
    if (node <= 0 || !canOpenString(index) || !open(m_nodes[size_t(node)]))
        return false;
    emit dataChanged(index, index);
    // Lists the first run of the new children right away, so the view can expand the node.
    fetchMore(index);
    return true;
}

QModelIndex JsonTreeModel::indexOfNode(JsonNativeTree::Node node)
{
    return indexOfHit({node});
}

QModelIndex JsonTreeModel::indexOfHit(const JsonNativeHit& hit)
{
    if (m_trees.empty() || hit.empty())
        return {};
    QModelIndex at = rootIndex();
    std::vector<JsonNativeLevel> levels;
    for (size_t part = 0; part < hit.size(); ++part) {
        // Each part after the first is below the string the part before ended on.
        const Node& holder = m_nodes[size_t(nodeOf(at))];
        if (part > 0 && !openedString(holder))
            return {};
        if (!jsonNativeAncestry(*m_trees[size_t(holder.listTree)], hit[part], &levels))
            return {};
        for (const JsonNativeLevel& level : levels) {
            // Rows past the listed ones exist only after enough fetchMore calls. A row the tree
            // lacks ends in an invalid index.
            while (rowCount(at) <= level.row && canFetchMore(at))
                fetchMore(at);
            at = index(level.row, 0, at);
            if (!at.isValid())
                return {};
        }
    }
    return at;
}

QModelIndex JsonTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row == 0 && !m_nodes.empty() ? createIndex(0, 0, quintptr(0)) : QModelIndex();
    const int node = nodeOf(parent);
    const Node& p = m_nodes[size_t(node)];
    if (row >= p.childCount)
        return {};
    return createIndex(row, 0, quintptr(childOf(p, node, row)));
}

QModelIndex JsonTreeModel::parent(const QModelIndex& child) const
{
    const int node = nodeOf(child);
    if (node <= 0)
        return {};
    const int parent = m_nodes[size_t(node)].parent;
    // The root has row 0, and a child's stored row is its row under its own parent.
    return createIndex(m_nodes[size_t(parent)].row, 0, quintptr(parent));
}

int JsonTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return m_nodes.empty() ? 0 : 1;
    return m_nodes[size_t(nodeOf(parent))].childCount;
}

int JsonTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant JsonTreeModel::data(const QModelIndex& index, int role) const
{
    const int node = nodeOf(index);
    if (node < 0)
        return {};
    if (role == Qt::DisplayRole) {
        const Node& n = m_nodes[size_t(node)];
        if (node == 0)
            return kJsonRootText;
        return n.isMember ? m_trees[size_t(n.tree)]->name(n.native) : jsonElementText(n.row);
    }
    if (role == Qt::FontRole && node == 0) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    return {};
}

Qt::ItemFlags JsonTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // An opened string takes its JSON's kind, so it may show children even though it was a leaf.
    if (!jsonKindHasChildren(m_nodes[size_t(nodeOf(index))].kind))
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

bool JsonTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return !m_nodes.empty();
    return jsonKindHasChildren(m_nodes[size_t(nodeOf(parent))].kind);
}

bool JsonTreeModel::canFetchMore(const QModelIndex& parent) const
{
    const int node = nodeOf(parent);
    return node >= 0 && !m_nodes[size_t(node)].complete;
}

void JsonTreeModel::fetchMore(const QModelIndex& parent)
{
    const int node = nodeOf(parent);
    if (node < 0 || m_nodes[size_t(node)].complete || m_trees.empty())
        return;
    // A copy: it keeps the old childCount, which the loop and firstRow rely on after the stored
    // node is updated.
    const Node p = m_nodes[size_t(node)];
    const JsonNativeTree& tree = *m_trees[size_t(p.listTree)];
    const int first = int(m_nodes.size());
    const bool ofObject = p.kind == JsonNodeKind::Object;
    const std::vector<JsonNativeTree::Node> children = tree.children(p.listed);
    // Example: 2,500,000 children with 1,000,000 already listed gives end = 2,000,000. qint64
    // keeps the sum from overflowing int.
    const int end = int(std::min<qint64>(qint64(children.size()), qint64(p.childCount) + kListing));
    // The new nodes go in first, out of the view's sight, and are announced together after.
    for (int row = p.childCount; row < end; ++row) {
        Node n;
        n.parent = node;
        n.row = row;
        n.native = children[size_t(row)];
        n.listed = n.native;
        n.tree = p.listTree;
        n.listTree = p.listTree;
        n.isMember = ofObject;
        n.kind = tree.kind(n.native);
        if (m_expandStrings && n.kind == JsonNodeKind::Leaf)
            open(n);
        n.complete = !jsonKindHasChildren(n.kind);
        m_nodes.push_back(n);
    }
    const int listed = end - p.childCount;
    // Set even when nothing new was listed, so canFetchMore stops asking.
    m_nodes[size_t(node)].complete = end >= int(children.size());
    if (listed <= 0)
        return;
    const int firstRow = p.childCount;
    // The rows are announced before they can be reached from the parent.
    beginInsertRows(parent, firstRow, firstRow + listed - 1);
    Node& q = m_nodes[size_t(node)];
    // Only the first listing starts at row 0. Each later one is appended in order, and since every
    // listing but the last takes exactly kListing rows, childOf's row / kListing - 1 finds its
    // run.
    if (firstRow == 0)
        q.firstChild = first;
    else
        m_laterRuns[node].push_back(first);
    q.childCount += listed;
    endInsertRows();
}
