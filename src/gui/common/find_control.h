#pragma once

#include <QString>
#include <QWidget>

namespace ui {

// The control of that object name (its name in the window layout) inside the container.
// Pages look up the controls the layout made for them; a missing one is a layout fault.
template <class T> T* findControl(QWidget* container, const char* name)
{
    T* widget = container->findChild<T*>(QString::fromUtf8(name));
    Q_ASSERT(widget);
    return widget;
}

} // namespace ui
