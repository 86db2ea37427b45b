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
    m_tree.reset();
    endResetModel();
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
        steps.append(isMember ? jsonMemberStep(n.name) : jsonElementStep(n.row));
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
    const Node& p = m_nodes[size_t(nodeOf(parent))];
    if (row >= int(p.children.size()))
        return {};
    return createIndex(row, 0, quintptr(p.children[size_t(row)]));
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
    return int(m_nodes[size_t(nodeOf(parent))].children.size());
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
        return jsonKindIsArray(m_nodes[size_t(n.parent)].kind) ? jsonElementText(n.row) : n.name;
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
    Node& p = m_nodes[size_t(node)];
    const qint64 start = qint64(p.children.size());
    std::vector<JsonChild> listed;
    const bool ok = m_tree->children(p.engineNode, p.kind == JsonNodeKind::Object, start, kListing, &listed);
    // A failed listing shows what came, and is not asked for again.
    m_nodes[size_t(node)].complete = !ok || listed.size() < size_t(kListing);
    if (listed.empty())
        return;
    beginInsertRows(parent, int(start), int(start + qint64(listed.size()) - 1));
    if (m_nodes.capacity() < m_nodes.size() + listed.size())
        m_nodes.reserve(std::max(m_nodes.size() + listed.size(), m_nodes.capacity() * 2));
    std::vector<int>& children = m_nodes[size_t(node)].children;
    children.reserve(children.size() + listed.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        Node child;
        child.parent = node;
        child.row = int(start + qint64(i));
        child.kind = listed[i].kind;
        child.engineNode = listed[i].node;
        child.complete = !jsonKindHasChildren(child.kind);
        child.name = std::move(listed[i].name);
        children.push_back(int(m_nodes.size()));
        m_nodes.push_back(std::move(child));
    }
    endInsertRows();
}
