#include "json/json_tree_model.h"

#include "json/json_path.h"

#include <QFont>

#include <algorithm>

JsonTreeModel::JsonTreeModel(QObject* parent)
    : QAbstractItemModel(parent)
{
}

JsonTreeModel::~JsonTreeModel() = default;

void JsonTreeModel::setDocument(const JsonDocument& document)
{
    beginResetModel();
    m_nodes.clear();
    m_names.clear();
    m_laterRuns.clear();
    m_tree.emplace(document);
    Node root;
    root.kind = m_tree->root();
    root.engineNode = 0;
    root.complete = !jsonKindHasChildren(root.kind);
    m_nodes.push_back(std::move(root));
    endResetModel();
}

void JsonTreeModel::clear()
{
    beginResetModel();
    m_nodes.clear();
    m_names.clear();
    m_laterRuns.clear();
    m_tree.reset();
    endResetModel();
}

int JsonTreeModel::childOf(const Node& parent, int node, int row) const
{
    if (row < kListing)
        return parent.firstChild + row;
    const auto runs = m_laterRuns.find(node);
    return runs->second[size_t(row / kListing - 1)] + row % kListing;
}

QString JsonTreeModel::nameOf(const Node& node) const
{
    return m_names.mid(node.nameAt, node.nameLength);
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
    QStringList steps;
    for (int node = nodeOf(index); node > 0; node = m_nodes[size_t(node)].parent) {
        const Node& n = m_nodes[size_t(node)];
        const bool isMember = !jsonKindIsArray(m_nodes[size_t(n.parent)].kind);
        steps.append(isMember ? jsonMemberStep(nameOf(n)) : jsonElementStep(n.row));
    }
    if (!index.isValid())
        return {};
    QString path = kJsonRootText;
    for (auto it = steps.crbegin(); it != steps.crend(); ++it)
        path += *it;
    return path;
}

bool JsonTreeModel::isFilledArray(const QModelIndex& index) const
{
    const int node = nodeOf(index);
    return node >= 0 && m_nodes[size_t(node)].kind == JsonNodeKind::Array;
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
        return jsonKindIsArray(m_nodes[size_t(n.parent)].kind) ? jsonElementText(n.row) : nameOf(n);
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
    if (node < 0 || m_nodes[size_t(node)].complete || !m_tree)
        return;
    const Node p = m_nodes[size_t(node)];
    const int first = int(m_nodes.size());
    const bool ofObject = p.kind == JsonNodeKind::Object;
    int listed = 0;
    // The new nodes go in first, out of the view's sight, and are announced together after.
    const bool ok = m_tree->children(p.engineNode, ofObject, p.childCount, kListing, [&](const JsonChild& child) {
        Node n;
        n.parent = node;
        n.row = p.childCount + listed++;
        n.kind = child.kind;
        n.engineNode = child.node;
        n.complete = !jsonKindHasChildren(child.kind);
        if (ofObject) {
            n.nameAt = m_names.size();
            n.nameLength = int(child.name.size());
            m_names += child.name;
        }
        m_nodes.push_back(n);
    });
    // A failed listing shows what came, and is not asked for again.
    m_nodes[size_t(node)].complete = !ok || listed < kListing;
    if (listed == 0)
        return;
    const int firstRow = p.childCount;
    // The rows are announced before they can be reached from the parent.
    beginInsertRows(parent, firstRow, firstRow + listed - 1);
    Node& q = m_nodes[size_t(node)];
    if (firstRow == 0)
        q.firstChild = first;
    else
        m_laterRuns[node].push_back(first);
    q.childCount += listed;
    endInsertRows();
}
