/*
 * Shares one status label among several pages: each page's text and tooltip are stored in hashes
 * keyed by the page, and the label shows only those of the page last passed to showPage. setText
 * stores a page's text and updates the label only when that page is the one shown.
 */
#include "gui/common/status_line.h"

#include <QLabel>
#include <QStatusBar>

StatusLine::StatusLine(QLabel* label, QObject* parent)
    : QObject(parent)
    , m_label(label)
{
}

void StatusLine::setText(QWidget* page, const QString& text, const QString& toolTip)
{
    m_texts.insert(page, text);
    m_toolTips.insert(page, toolTip);
    // Until showPage is called, the first page that sets a text becomes the shown one.
    if (!m_shown)
        m_shown = page;
    if (m_label && page == m_shown) {
        m_label->setText(text);
        m_label->setToolTip(toolTip);
    }
}

QString StatusLine::text(QWidget* page) const
{
    return m_texts.value(page);
}

void StatusLine::showPage(QWidget* page)
{
    m_shown = page;
    // A page that has said nothing yet shows the blank the window starts with, which keeps
    // the status bar's height.
    if (m_label) {
        m_label->setText(m_texts.value(page, QStringLiteral(" ")));
        m_label->setToolTip(m_toolTips.value(page));
    }
}

QLabel* StatusLine::label() const
{
    return m_label;
}

QStatusBar* StatusLine::bar() const
{
    // Walks up the label's parents; the result is null when the label is gone or no QStatusBar is
    // among its ancestors.
    for (QWidget* widget = m_label; widget; widget = widget->parentWidget()) {
        if (auto bar = qobject_cast<QStatusBar*>(widget))
            return bar;
    }
    return nullptr;
}
