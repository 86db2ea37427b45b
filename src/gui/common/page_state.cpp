/*
 * Saves chosen controls and page-supplied values of one page into its own INI section of a
 * per-user file, and puts them back on request. keep, keepIf and keepValue each append an Entry
 * holding a key, a read function and a write function; keep and keepIf also connect the control's
 * change signal to changed(). changed() restarts a single-shot timer, so a burst of edits ends in
 * one save() that writes every entry. The window's Close event, and application quit while a save
 * is pending, also save at once. restore() only visits entries added before it is called, so
 * register everything first.
 */
#include "gui/common/page_state.h"

#include "gui/common/edit_text.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVariantMap>

namespace ui {

namespace {

// Long enough that typing does not write at every key, short enough that little is lost.
constexpr int kSaveDelayMs = 800;

} // namespace

// Empty when Qt finds no writable config location; restore() and save() then do nothing at all.
QString stateFilePath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config.isEmpty() ? QString() : QDir(config).filePath(QStringLiteral("lanzhou/lanzhou.conf"));
}

// Parented to root, so the object and its timer go when the page goes.
PageState::PageState(QWidget* root, const QString& group)
    : QObject(root)
    , m_root(root)
    , m_group(group)
    , m_delay(new QTimer(this))
{
    m_delay->setSingleShot(true);
    m_delay->setInterval(kSaveDelayMs);
    connect(m_delay, &QTimer::timeout, this, &PageState::save);
    // At exit: the window closing, or the program ending without it.
    if (root)
        root->window()->installEventFilter(this);
    // An idle timer means nothing changed since the last save or restore, so quitting then writes
    // nothing.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (m_delay->isActive())
            save();
    });
}

PageState::~PageState() = default;

void PageState::keep(const QList<const char*>& names)
{
    for (const char* name : names) {
        // findChild searches all descendants of root, not only direct children. A missing name
        // asserts in debug builds and is skipped otherwise.
        QWidget* control = m_root ? m_root->findChild<QWidget*>(QString::fromUtf8(name)) : nullptr;
        Q_ASSERT_X(control, "PageState::keep", name);
        if (control)
            keep(control);
    }
}

void PageState::keep(QWidget* control, qsizetype maxChars)
{
    keepIf(control, [control, maxChars] {
        auto text = qobject_cast<QPlainTextEdit*>(control);
        // characterCount also counts the document's final paragraph separator, hence the +1. With
        // maxChars 100, a 100-character text gives 101 and is kept, while 101 characters give 102
        // and read yields nothing, so the next save removes the key. Controls other than
        // QPlainTextEdit always pass.
        return maxChars <= 0 || !text || text->document()->characterCount() <= maxChars + 1;
    });
}

void PageState::keepIf(QWidget* control, std::function<bool()> when)
{
    // The QPointer lets an entry outlive its control: once the control is deleted, read yields an
    // invalid value and write does nothing.
    const QPointer<QWidget> w(control);
    std::function<QVariant()> read;
    std::function<void(const QVariant&)> write;
    if (auto edit = qobject_cast<QLineEdit*>(control)) {
        read = [edit] { return QVariant(edit->text()); };
        write = [edit](const QVariant& v) { edit->setText(v.toString()); };
    } else if (auto text = qobject_cast<QPlainTextEdit*>(control)) {
        read = [text] { return QVariant(editText(text)); };
        // A box that already holds the text is left untouched.
        write = [text](const QVariant& v) {
            if (editText(text) != v.toString())
                setEditText(text, v.toString());
        };
    } else if (auto combo = qobject_cast<QComboBox*>(control)) {
        // A non-editable combo keeps its row number. An editable one keeps a map of its current
        // text and all of its item texts, so its recent entries come back too.
        read = [combo] {
            if (!combo->isEditable())
                return QVariant(combo->currentIndex());
            QStringList items;
            for (int i = 0; i < combo->count(); ++i)
                items.append(combo->itemText(i));
            return QVariant(
                QVariantMap {{QStringLiteral("text"), combo->currentText()}, {QStringLiteral("items"), items}});
        };
        write = [combo](const QVariant& v) {
            if (!combo->isEditable()) {
                const int index = v.toInt();
                // Row -1 (no choice) is accepted. An index past the end, for example 5 with three
                // rows, leaves the current choice as it is.
                if (index >= -1 && index < combo->count())
                    combo->setCurrentIndex(index);
                return;
            }
            const QVariantMap map = v.toMap();
            // The list is replaced only when the map carries items; the edit text is set either
            // way.
            if (map.contains(QStringLiteral("items"))) {
                combo->clear();
                combo->addItems(map.value(QStringLiteral("items")).toStringList());
            }
            combo->setEditText(map.value(QStringLiteral("text")).toString());
        };
    } else if (auto button = qobject_cast<QAbstractButton*>(control)) {
        read = [button] { return QVariant(button->isChecked()); };
        write = [button](const QVariant& v) { button->setChecked(v.toBool()); };
    } else if (auto spin = qobject_cast<QSpinBox*>(control)) {
        read = [spin] { return QVariant(spin->value()); };
        write = [spin](const QVariant& v) { spin->setValue(v.toInt()); };
    } else if (auto tabs = qobject_cast<QTabWidget*>(control)) {
        read = [tabs] { return QVariant(tabs->currentIndex()); };
        write = [tabs](const QVariant& v) {
            if (v.toInt() >= 0 && v.toInt() < tabs->count())
                tabs->setCurrentIndex(v.toInt());
        };
    } else if (auto bar = qobject_cast<QTabBar*>(control)) {
        read = [bar] { return QVariant(bar->currentIndex()); };
        write = [bar](const QVariant& v) {
            if (v.toInt() >= 0 && v.toInt() < bar->count())
                bar->setCurrentIndex(v.toInt());
        };
    } else {
        // An unsupported control kind gets no entry and no change signal.
        Q_ASSERT_X(false, "PageState::keepIf", "a control of a kind not kept");
        return;
    }
    // The key is the control's objectName. read yields an invalid value while the control is gone
    // or when() is false, and save() turns that into removing the key.
    m_entries.append(Entry {
        control->objectName(),
        [w, read, when] { return w && when() ? read() : QVariant(); },
        [w, write](const QVariant& v) {
            if (w)
                write(v);
        },
    });
    watch(control);
}

void PageState::keepValue(const QString& key, std::function<QVariant()> read,
                          std::function<void(const QVariant&)> write)
{
    // No signal is connected for these entries; only the page's own calls to changed() schedule a
    // save.
    m_entries.append(Entry {key, std::move(read), std::move(write)});
}

void PageState::watch(QWidget* control)
{
    const auto changedNow = [this] { changed(); };
    if (auto edit = qobject_cast<QLineEdit*>(control))
        connect(edit, &QLineEdit::textChanged, this, changedNow);
    else if (auto text = qobject_cast<QPlainTextEdit*>(control))
        connect(text, &QPlainTextEdit::textChanged, this, changedNow);
    else if (auto combo = qobject_cast<QComboBox*>(control)) {
        // Both signals are needed: one for picking a row, one for typing in an editable combo.
        connect(combo, &QComboBox::currentIndexChanged, this, changedNow);
        connect(combo, &QComboBox::editTextChanged, this, changedNow);
    } else if (auto button = qobject_cast<QAbstractButton*>(control))
        connect(button, &QAbstractButton::toggled, this, changedNow);
    else if (auto spin = qobject_cast<QSpinBox*>(control))
        connect(spin, &QSpinBox::valueChanged, this, changedNow);
    else if (auto tabs = qobject_cast<QTabWidget*>(control))
        connect(tabs, &QTabWidget::currentChanged, this, changedNow);
    else if (auto bar = qobject_cast<QTabBar*>(control))
        connect(bar, &QTabBar::currentChanged, this, changedNow);
}

void PageState::restore()
{
    const QString path = stateFilePath();
    if (path.isEmpty())
        return;
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(m_group);
    // While set, changed() ignores the change signals that these writes emit, so restoring does
    // not schedule a save.
    m_restoring = true;
    for (const Entry& entry : std::as_const(m_entries)) {
        // Keys absent from the section leave their controls unchanged; entries are written in the
        // order they were added.
        if (settings.contains(entry.key))
            entry.write(settings.value(entry.key));
    }
    m_restoring = false;
    // Drops any save that was scheduled before the values were put back.
    m_delay->stop();
}

void PageState::changed()
{
    // Each call restarts the 800 ms countdown. Three keystrokes 300 ms apart therefore give one
    // write, 800 ms after the last.
    if (!m_restoring)
        m_delay->start();
}

void PageState::save()
{
    // Stopping first means a save triggered by Close or quit is not followed by a second, timed
    // one.
    m_delay->stop();
    const QString path = stateFilePath();
    // Nothing is written when there is no path or its directory cannot be created.
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return;
    // Made private before anything is written to it; QSettings keeps the mode when it
    // replaces the file.
    if (!QFileInfo::exists(path)) {
        // An empty file is created with owner-only permissions before QSettings ever puts values
        // in it.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    {
        // The block destroys this QSettings before the permissions are set again below.
        QSettings settings(path, QSettings::IniFormat);
        settings.beginGroup(m_group);
        for (const Entry& entry : std::as_const(m_entries)) {
            const QVariant value = entry.read();
            // An invalid read, such as an unticked keepIf condition, removes the stored value
            // instead of keeping the old one.
            if (value.isValid())
                settings.setValue(entry.key, value);
            else
                settings.remove(entry.key);
        }
        settings.endGroup();
        settings.sync();
    }
    // Also narrows a file that existed before with wider permissions.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool PageState::eventFilter(QObject* watched, QEvent* event)
{
    // Saves only for the Close event of root's window. The event is passed on, so the close
    // proceeds.
    if (event->type() == QEvent::Close && m_root && watched == m_root->window())
        save();
    return QObject::eventFilter(watched, event);
}

} // namespace ui
