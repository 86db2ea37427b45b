#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// Keeps controls at fixed distances from the edges of their container when it changes
// size. Each control is registered with four flags; the distances are measured at
// registration and never change afterwards, so any size gives the same result from
// the same record. The container of a control is its parent widget.
class Anchors : public QObject
{
    Q_OBJECT
public:
    struct Flags {
        bool left, top, right, bottom;
    };

    Anchors();
    ~Anchors() override;

    // Registers (or re-registers, replacing the old record) a control with its container.
    void anchor(QWidget* control, bool left, bool top, bool right, bool bottom);
    void anchor(QWidget* control, Flags flags) { anchor(control, flags.left, flags.top, flags.right, flags.bottom); }

    // Moves every control registered with this container as the rule says for its present size.
    void applyTo(QWidget* container);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Record {
        QPointer<QWidget> control;
        int left, top, rightMargin, bottomMargin, width, height;
        Flags flags;
    };
    QHash<QObject*, QList<Record>> m_records; // container → its controls, in registration order
};
