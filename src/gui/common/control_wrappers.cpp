/*
 * Implements the wrappers. Each holds a guarded pointer to its widget and an owned QObject created
 * on the constructing thread, which counts as the GUI thread. Changes go through post(), which
 * runs at once there or is queued to that object. Reads from other threads come from text and
 * check snapshots guarded by one recursive mutex for all wrappers. Subclasses follow widget
 * signals in bound() to refresh snapshots, and m_changing keeps a wrapper's own edits from causing
 * a full re-read. Radio wrappers share one list, so any toggle refreshes every radio snapshot.
 */
#include "gui/common/control_wrappers.h"

#include "base/line_breaks.h"
#include "gui/common/edit_text.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QThread>

#include <mutex>

namespace {

// How a multi-line edit box gives back text that was put into it: every line break as CR LF.
QString asShown(const QString& text)
{
    // The text as editText reads it back after setEditText, so a snapshot can be computed without
    // reading the document.
    return withLineFeeds(text).replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

// The bound radio buttons' wrappers, so a change of one refreshes the whole group. Touched on
// the GUI thread only.
QList<RadioWrapper*>& radioWrappers()
{
    // Holds only wrappers bound to a button; entries leave when the wrapper is destroyed or its
    // button is.
    static QList<RadioWrapper*> wrappers;
    return wrappers;
}

} // namespace

// ---- WindowWrapper ----

WindowWrapper::WindowWrapper()
    : m_context(std::make_unique<QObject>())
{
}

WindowWrapper::~WindowWrapper() = default;

// Recursive, because a thread holding a SnapshotGuard locks it again in each GetText or IsChecked.
std::recursive_mutex& WindowWrapper::snapshotMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

WindowWrapper::SnapshotGuard::SnapshotGuard()
{
    // Held for the guard's whole life; the GUI thread's snapshot writes wait until it ends.
    snapshotMutex().lock();
}

WindowWrapper::SnapshotGuard::~SnapshotGuard()
{
    snapshotMutex().unlock();
}

QWidget* WindowWrapper::Bind(QWidget* widget)
{
    // A second Bind keeps the first widget and gives null.
    if (!widget || m_widget)
        return nullptr;
    m_widget = widget;
    bound(widget);
    // Snapshot taken at once, so reads from other threads right after binding see the widget's
    // text.
    refreshTextSnapshot();
    return widget;
}

QWidget* WindowWrapper::Window() const
{
    return m_widget.data();
}

bool WindowWrapper::IsBound() const
{
    return !m_widget.isNull();
}

bool WindowWrapper::onGuiThread() const
{
    // The context's thread is the one that constructed this wrapper.
    return QThread::currentThread() == m_context->thread();
}

QObject* WindowWrapper::context() const
{
    return m_context.get();
}

void WindowWrapper::post(std::function<void()> step) const
{
    // Queued steps to one context run in posting order; deleting the wrapper deletes the context,
    // and Qt drops the steps still queued to it.
    if (onGuiThread())
        step();
    else
        QMetaObject::invokeMethod(m_context.get(), std::move(step), Qt::QueuedConnection);
}

void WindowWrapper::bound(QWidget*) { }

void WindowWrapper::refreshTextSnapshot()
{
    // A destroyed widget leaves an empty snapshot.
    const QString text = m_widget ? ui::controlText(m_widget) : QString();
    setTextSnapshot(text);
}

void WindowWrapper::setTextSnapshot(const QString& text)
{
    std::lock_guard lock(snapshotMutex());
    m_textSnapshot = text;
}

void WindowWrapper::appendTextSnapshot(const QString& text)
{
    std::lock_guard lock(snapshotMutex());
    m_textSnapshot += text;
}

QString WindowWrapper::GetText() const
{
    // Only the GUI thread may touch the widget; others get the last snapshot.
    if (!onGuiThread()) {
        std::lock_guard lock(snapshotMutex());
        return m_textSnapshot;
    }
    return m_widget ? ui::controlText(m_widget) : QString();
}

void WindowWrapper::SetText(const QString& text)
{
    post([this, text] {
        // The widget may have been destroyed between posting and running.
        QWidget* widget = m_widget.data();
        if (!widget)
            return;
        m_changing = true;
        if (auto edit = qobject_cast<QPlainTextEdit*>(widget)) {
            ui::setEditText(edit, text);
            // The snapshot comes from the text itself, not from re-reading the document.
            setTextSnapshot(asShown(text));
        } else {
            if (auto line = qobject_cast<QLineEdit*>(widget))
                line->setText(text);
            else if (auto combo = qobject_cast<QComboBox*>(widget); combo && combo->isEditable())
                combo->setEditText(text);
            else if (auto button = qobject_cast<QAbstractButton*>(widget))
                button->setText(text);
            // A non-editable combo box keeps its text; the re-read still brings the snapshot in
            // line.
            refreshTextSnapshot();
        }
        m_changing = false;
    });
}

// ---- EditWrapper ----

void EditWrapper::bound(QWidget* widget)
{
    // The user's own edits: the snapshot is read again. The wrapper's changes keep it current
    // themselves, so a long receive box is not copied for every piece appended to it.
    if (auto edit = qobject_cast<QPlainTextEdit*>(widget)) {
        // Connected with context() as receiver, so the connection ends when the wrapper and its
        // context are deleted.
        QObject::connect(edit, &QPlainTextEdit::textChanged, context(), [this] {
            if (!m_changing)
                refreshTextSnapshot();
        });
    } else if (auto line = qobject_cast<QLineEdit*>(widget)) {
        QObject::connect(line, &QLineEdit::textChanged, context(), [this] {
            if (!m_changing)
                refreshTextSnapshot();
        });
    }
}

void EditWrapper::AppendText(const QString& text)
{
    post([this, text] {
        QWidget* widget = Window();
        if (!widget)
            return;
        m_changing = true;
        if (auto edit = qobject_cast<QPlainTextEdit*>(widget)) {
            ui::appendEditText(edit, text);
            // Only the appended part is added to the snapshot.
            appendTextSnapshot(asShown(text));
        } else if (auto line = qobject_cast<QLineEdit*>(widget)) {
            // Moves the caret to the end without selecting, so insert replaces nothing.
            line->end(false);
            line->insert(text);
            refreshTextSnapshot();
        }
        m_changing = false;
    });
}

qsizetype EditWrapper::GetTextLength() const
{
    if (onGuiThread()) {
        if (auto edit = qobject_cast<const QPlainTextEdit*>(Window())) {
            // Every block but the last ends in one line break, which reads as CR LF.
            const QTextDocument* document = edit->document();
            // Example: "ab\ncd" has 6 characters with its two block ends and 2 blocks: 6 - 1 + 2 -
            // 1 = 6, the length of "ab\r\ncd".
            return document->characterCount() - 1 + document->blockCount() - 1;
        }
    }
    // Off the GUI thread, or for a single-line box, this is the length of the text GetText gives.
    return GetText().size();
}

// ---- RadioWrapper ----

RadioWrapper::~RadioWrapper()
{
    // Without this, refreshAllRadios would reach a deleted wrapper.
    radioWrappers().removeAll(this);
}

void RadioWrapper::bound(QWidget* widget)
{
    auto button = qobject_cast<QAbstractButton*>(widget);
    if (!button)
        return;
    radioWrappers().append(this);
    QObject::connect(button, &QAbstractButton::toggled, context(), [] { refreshAllRadios(); });
    QObject::connect(button, &QObject::destroyed, context(), [this] { radioWrappers().removeAll(this); });
    refreshAllRadios();
}

void RadioWrapper::refreshAllRadios()
{
    // Written under the mutex, so a SnapshotGuard elsewhere sees every radio at one moment.
    std::lock_guard lock(snapshotMutex());
    for (RadioWrapper* wrapper : radioWrappers()) {
        if (auto button = qobject_cast<QAbstractButton*>(wrapper->Window()))
            wrapper->m_checkedSnapshot = button->isChecked();
    }
}

bool RadioWrapper::IsChecked() const
{
    if (!onGuiThread()) {
        std::lock_guard lock(snapshotMutex());
        return m_checkedSnapshot;
    }
    auto button = qobject_cast<const QAbstractButton*>(Window());
    return button && button->isChecked();
}

void RadioWrapper::SetChecked(bool checked)
{
    // The snapshot follows through the toggled signal once the change runs.
    post([this, checked] {
        if (auto button = qobject_cast<QAbstractButton*>(Window()))
            button->setChecked(checked);
    });
}

// ---- ComboWrapper ----

int ComboWrapper::AddItem(const QString& text, qintptr itemData)
{
    return InsertItem(text, -1, itemData);
}

int ComboWrapper::InsertItem(const QString& text, int position, qintptr itemData)
{
    // Off the GUI thread the insert runs later, so its index is unknown here.
    if (!onGuiThread()) {
        post([this, text, position, itemData] { InsertItem(text, position, itemData); });
        return -1;
    }
    auto combo = qobject_cast<QComboBox*>(Window());
    // With 3 entries, position 3 appends and 4 is refused.
    if (!combo || position < -1 || position > combo->count())
        return -1;
    const int index = position == -1 ? combo->count() : position;
    // An entry put into an empty list must not become the selection by itself.
    const bool wasEmpty = combo->count() == 0;
    // Stored as qlonglong, read back the same way by GetItemData.
    combo->insertItem(index, text, QVariant::fromValue(qlonglong(itemData)));
    if (wasEmpty)
        combo->setCurrentIndex(-1);
    return index;
}

bool ComboWrapper::SelectString(const QString& text)
{
    if (!onGuiThread()) {
        post([this, text] { SelectString(text); });
        return false;
    }
    auto combo = qobject_cast<QComboBox*>(Window());
    if (!combo)
        return false;
    // First case-insensitive prefix match wins: "com" selects "COM1" before "com2" if COM1 comes
    // first.
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i).startsWith(text, Qt::CaseInsensitive)) {
            combo->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

int ComboWrapper::GetCount() const
{
    // No snapshot exists for the count, so -1 off the GUI thread.
    auto combo = onGuiThread() ? qobject_cast<const QComboBox*>(Window()) : nullptr;
    return combo ? combo->count() : -1;
}

int ComboWrapper::GetCurSel() const
{
    auto combo = onGuiThread() ? qobject_cast<const QComboBox*>(Window()) : nullptr;
    return combo ? combo->currentIndex() : -1;
}

bool ComboWrapper::SetCurSel(int index)
{
    if (!onGuiThread()) {
        post([this, index] { SetCurSel(index); });
        return false;
    }
    auto combo = qobject_cast<QComboBox*>(Window());
    if (!combo)
        return false;
    // Any index out of range, -1 included, clears the selection and gives false.
    if (index < 0 || index >= combo->count()) {
        combo->setCurrentIndex(-1);
        return false;
    }
    combo->setCurrentIndex(index);
    return true;
}

qintptr ComboWrapper::GetItemData(int index) const
{
    auto combo = onGuiThread() ? qobject_cast<const QComboBox*>(Window()) : nullptr;
    if (!combo || index < 0 || index >= combo->count())
        return -1;
    return qintptr(combo->itemData(index).toLongLong());
}

int ComboWrapper::DeleteItem(int index)
{
    if (!onGuiThread()) {
        post([this, index] { DeleteItem(index); });
        return -1;
    }
    auto combo = qobject_cast<QComboBox*>(Window());
    if (!combo || index < 0 || index >= combo->count())
        return -1;
    const bool wasSelected = combo->currentIndex() == index;
    combo->removeItem(index);
    // Clears the selection, so no other entry becomes selected after the removal.
    if (wasSelected)
        combo->setCurrentIndex(-1);
    return combo->count();
}
