/*
 * Translates between the program's CR LF texts and the LF lines of multi-line edit boxes, and
 * reads the shown text of several widget kinds for the wrappers' snapshots.
 */
#include "gui/common/edit_text.h"

#include "base/line_breaks.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

namespace ui {

QString editText(const QPlainTextEdit* edit)
{
    QString text = edit->toPlainText();
    // toPlainText separates lines with LF: "a\nb" becomes "a\r\nb".
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

void setEditText(QPlainTextEdit* edit, const QString& text)
{
    edit->setPlainText(withLineFeeds(text));
}

void replaceEditText(QPlainTextEdit* edit, const QString& text)
{
    QTextCursor cursor(edit->document());
    // Select-all and insert inside one edit block form one undo step, while setPlainText clears
    // the undo history.
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(withLineFeeds(text));
    cursor.endEditBlock();
}

void appendEditText(QPlainTextEdit* edit, const QString& text)
{
    QTextCursor cursor(edit->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(withLineFeeds(text));
    // Scrolls to the bottom so the appended end stays in view.
    edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
}

QString controlText(const QWidget* widget)
{
    // Checked first because only a multi-line box needs the CR LF translation.
    if (auto edit = qobject_cast<const QPlainTextEdit*>(widget))
        return editText(edit);
    if (auto line = qobject_cast<const QLineEdit*>(widget))
        return line->text();
    if (auto combo = qobject_cast<const QComboBox*>(widget))
        return combo->currentText();
    if (auto spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return spin->text();
    if (auto button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (auto label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (auto group = qobject_cast<const QGroupBox*>(widget))
        return group->title();
    return QString();
}

} // namespace ui
