#pragma once

#include "json/json_document.h"
#include "json/json_tree.h"

#include <QAbstractItemModel>

#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

// The tree of "Json解析": a root "JSON" in bold, below an object one node per member (its
// name), below an array one node per element ("数组:" and the index). A node's children are
// listed from the engine when the view first needs them, so a document of millions of
// values shows at once and costs memory only for what has been opened.
//
// GUI thread only.
class JsonTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit JsonTreeModel(QObject* parent = nullptr);
    ~JsonTreeModel() override;

    // Shows the document's value (the document shares its engine with the model).
    void setDocument(const JsonDocument& document);
    // No nodes at all.
    void clear();

    QModelIndex rootIndex() const;
    // The node's path: "JSON" and one step per level.
    QString pathOf(const QModelIndex& index) const;
    // True for an array with elements: the browser shows those expanded.
    bool isFilledArray(const QModelIndex& index) const;

    // How many children one listing asks the engine for; the view asks for more as it is
    // scrolled to the end of a longer list.
    static constexpr int kListing = 1000000;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    // Kept small: a document may have millions of nodes open.
    struct Node {
        int parent = -1;
        int row = 0;
        int engineNode = -1; // the number the engine lists its children by
        int firstChild = -1; // children listed at once lie next to each other in m_nodes
        int childCount = 0;
        qint64 nameAt = 0; // a member's name in m_names
        int nameLength = 0;
        JsonNodeKind kind = JsonNodeKind::Leaf;
        bool complete = false; // all its children are listed
    };
    int nodeOf(const QModelIndex& index) const;
    int childOf(const Node& parent, int node, int row) const;
    QString nameOf(const Node& node) const;

    std::optional<JsonTree> m_tree;
    std::deque<Node> m_nodes; // 0 is the root; a deque grows without moving what it holds
    QString m_names; // every member's name, one after the other
    // Children listed by later listings of a long array or object, by node: where each
    // listing's run begins in m_nodes.
    std::unordered_map<int, std::vector<int>> m_laterRuns;
};
