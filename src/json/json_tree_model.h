#pragma once

#include "json/json_document.h"
#include "json/json_native.h"
#include "json/json_path.h"
#include "json/json_tree.h"

#include <QAbstractItemModel>

#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

// The tree of "Json解析": a root "JSON" in bold, below an object one node per member (its
// name), below an array one node per element ("数组:" and the index). A node's children are
// listed from the document's native tree when the view first needs them, so a document of
// millions of values shows at once and costs memory only for what has been opened. A string
// holding a JSON object or array can be opened as the sub-tree of that JSON.
//
// GUI thread only.
class JsonTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit JsonTreeModel(QObject* parent = nullptr);
    ~JsonTreeModel() override;

    // Shows the document's value (read once from the engine into a native tree).
    void setDocument(const JsonDocument& document);
    // Shows a native tree; with expandStrings every string holding JSON opens as its sub-tree.
    void setTree(std::shared_ptr<const JsonNativeTree> tree, bool expandStrings = false);
    // No nodes at all.
    void clear();

    QModelIndex rootIndex() const;
    // The node's path: "JSON" and one step per level.
    QString pathOf(const QModelIndex& index) const;
    QString pathOf(const QModelIndex& index, JsonNotation notation) const;
    // True for an array with elements: the browser shows those expanded.
    bool isFilledArray(const QModelIndex& index) const;
    // What JsonValueEdit shows for the node.
    QString valueText(const QModelIndex& index) const;

    // True for a string that holds a JSON object or array not opened yet.
    bool canOpenString(const QModelIndex& index) const;
    // Opens such a string as the sub-tree of its JSON; false when it holds none.
    bool openString(const QModelIndex& index);

    // The node of the top document's native tree (listing what leads to it); invalid for a
    // node no longer in the tree (a value replaced by a later one of the same name).
    QModelIndex indexOfNode(JsonNativeTree::Node node);
    // The node a search hit names, through the strings it leads through (which the tree must
    // have opened); invalid when it is not there.
    QModelIndex indexOfHit(const JsonNativeHit& hit);
    std::shared_ptr<const JsonNativeTree> tree() const;

    // How many children one listing takes; the view asks for more as it is scrolled to the
    // end of a longer list.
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
        int firstChild = -1; // children listed at once lie next to each other in m_nodes
        int childCount = 0;
        JsonNativeTree::Node native = 0; // in its tree
        JsonNativeTree::Node listed = 0; // whose children it lists: itself, or an opened string's root
        short tree = 0; // its tree in m_trees
        short listTree = 0; // the tree its children come from
        JsonNodeKind kind = JsonNodeKind::Leaf; // an opened string: its JSON's kind
        bool complete = false; // all its children are listed
        bool isMember = false;
    };
    int nodeOf(const QModelIndex& index) const;
    int childOf(const Node& parent, int node, int row) const;
    bool openedString(const Node& node) const { return node.listTree != node.tree; }
    // Opens a listed string node as its JSON; false when it holds none.
    bool open(Node& node);
    void reset(std::shared_ptr<const JsonNativeTree> tree);

    std::vector<std::shared_ptr<const JsonNativeTree>> m_trees; // 0: the document's
    bool m_expandStrings = false;
    std::deque<Node> m_nodes; // 0 is the root; a deque grows without moving what it holds
    // Children listed by later listings of a long array or object, by node: where each
    // listing's run begins in m_nodes.
    std::unordered_map<int, std::vector<int>> m_laterRuns;
};
