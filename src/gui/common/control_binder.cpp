/*
 * Records every control ControlBinder::bind could not find, as "Name (Type)", in one list shared
 * by all binders under a mutex; debug builds then abort, naming the root's object name.
 */
#include "gui/common/control_binder.h"

#include <QMutex>
#include <QMutexLocker>

namespace ui {

namespace {

QMutex s_mutex;
QStringList s_unbound;

} // namespace

ControlBinder::ControlBinder(QWidget* root)
    : m_root(root)
{
}

void ControlBinder::unbound(const char* name, const char* type)
{
    const QString entry = QStringLiteral("%1 (%2)").arg(QString::fromUtf8(name), QString::fromLatin1(type));
    {
        QMutexLocker lock(&s_mutex);
        s_unbound.append(entry);
    }
#ifndef NDEBUG
    qFatal("control %s not found under %s", qPrintable(entry), qPrintable(m_root->objectName()));
#endif
}

QStringList unboundControls()
{
    QMutexLocker lock(&s_mutex);
    return s_unbound;
}

} // namespace ui
