#include "app/anchors_p.h"

#include <QEvent>
#include <QWidget>

Anchors::Anchors() = default;
Anchors::~Anchors() = default;

void Anchors::anchor(QWidget* control, Edges edges)
{
    QWidget* container = control->parentWidget();
    if (!container)
        return;
    const QRect g = control->geometry();
    Record record {
        control,   g.x(),      g.y(), container->width() - g.x() - g.width(), container->height() - g.y() - g.height(),
        g.width(), g.height(), edges};
    auto found = m_records.find(container);
    if (found == m_records.end()) {
        // The first control of a container hooks its size changes; the container's own
        // handling still runs, after the rule.
        container->installEventFilter(this);
        connect(container, &QObject::destroyed, this, [this, container] { m_records.remove(container); });
        found = m_records.insert(container, {});
    }
    for (Record& existing : *found) {
        if (existing.control == control) {
            existing = record;
            return;
        }
    }
    found->append(record);
}

void Anchors::applyTo(QWidget* container)
{
    const auto found = m_records.constFind(container);
    if (found == m_records.constEnd())
        return;
    const int clientWidth = container->width();
    const int clientHeight = container->height();
    for (const Record& r : *found) {
        if (!r.control)
            continue;
        int left = r.left, top = r.top, width = r.width, height = r.height;
        if (r.edges & Right) {
            if (r.edges & Left)
                width = clientWidth - r.left - r.rightMargin;
            else
                left = clientWidth - r.width - r.rightMargin;
        }
        if (!(r.edges & Top))
            top = clientHeight - r.height - r.bottomMargin;
        else if (r.edges & Bottom)
            height = clientHeight - r.top - r.bottomMargin;
        r.control->setGeometry(left, top, width, height);
    }
}

bool Anchors::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize)
        applyTo(static_cast<QWidget*>(watched));
    return false;
}
