#pragma once

#include <QFlags>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// Keeps controls at fixed distances from the edges of their container when it changes
// size. Each control is registered with the edges it keeps to; the distances are measured at
// registration and never change afterwards, so any size gives the same result from
// the same record. The container of a control is its parent widget.
class Anchors : public QObject {
    Q_OBJECT
public:
    // A control kept to its left and right edges stretches with the container's width, one
    // kept only to the right moves with it; likewise top and bottom for the height, and one
    // not kept to the top follows the bottom edge.
    enum Edge { Left = 0x1, Top = 0x2, Right = 0x4, Bottom = 0x8 };
    Q_DECLARE_FLAGS(Edges, Edge)
    static constexpr Edges kAllEdges = Edges(Left) | Top | Right | Bottom;

    Anchors();
    ~Anchors() override;

    // Registers (or re-registers, replacing the old record) a control with its container.
    void anchor(QWidget* control, Edges edges);

    // Moves every control registered with this container as the rule says for its present size.
    void applyTo(QWidget* container);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Record {
        QPointer<QWidget> control;
        int left, top, rightMargin, bottomMargin, width, height;
        Edges edges;
    };
    QHash<QObject*, QList<Record>> m_records; // container → its controls, in registration order
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Anchors::Edges)
