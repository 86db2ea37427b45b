#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

namespace ui {

// Binds a page's controls by their object names (their names in the window layout) once,
// when the page is built, into the page's struct of typed pointers. A control that is missing
// or of another type is a fault of the layout: a debug build stops at once, and every build
// records it in unboundControls(), which the window's test checks, so it is never silent.
class ControlBinder {
public:
    explicit ControlBinder(QWidget* root);

    template <class T> T* bind(const char* name)
    {
        T* widget = m_root->findChild<T*>(QString::fromUtf8(name));
        if (!widget)
            unbound(name, T::staticMetaObject.className());
        return widget;
    }

private:
    void unbound(const char* name, const char* type);

    QWidget* m_root;
};

// "Name (Type)" of every control a binder could not bind since the program started.
QStringList unboundControls();

} // namespace ui
