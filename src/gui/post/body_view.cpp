#include "gui/post/body_view_p.h"

#include "gui/common/edit_text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>

BodyView::BodyView(QPlainTextEdit* edit)
    : QObject(edit)
    , m_edit(edit)
    , m_viewport(edit->viewport())
{
    connect(m_edit->verticalScrollBar(), &QScrollBar::valueChanged, this, &BodyView::followEdit);
    // The box moves its own bar without a signal when it scrolls to its cursor (the keys).
    connect(m_edit, &QPlainTextEdit::updateRequest, this, [this](const QRect&, int dy) {
        if (dy != 0)
            followEdit(m_edit->verticalScrollBar()->value());
    });
    m_viewport->installEventFilter(this);
}

void BodyView::show(const BodyText& text)
{
    m_text = text;
    if (text.length() <= kWholeLength && !text.hasCutLines()) {
        leaveWindowed();
        ui::setEditText(m_edit, text.text());
        return;
    }
    enterWindowed();
    m_first = 0;
    m_count = 0;
    m_edit->moveCursor(QTextCursor::Start);
    updateRange();
    fill(0);
}

void BodyView::enterWindowed()
{
    if (m_windowed)
        return;
    m_windowed = true;
    m_readOnly = m_edit->isReadOnly();
    m_wrap = m_edit->lineWrapMode();
    m_barPolicy = m_edit->verticalScrollBarPolicy();
    m_edit->setReadOnly(true);
    // Unwrapped, a row is a line of the box: the box's own scroll position counts rows.
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    if (!m_bar) {
        m_bar = new QScrollBar(Qt::Vertical);
        m_bar->setObjectName(QStringLiteral("PostRequestBodyScrollBar"));
        // Beside the box's own bar, which keeps working hidden: it scrolls the rows held.
        m_edit->addScrollBarWidget(m_bar, Qt::AlignTop);
        connect(m_bar, &QScrollBar::valueChanged, this, [this](int value) { scrollTo(value); });
    }
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_edit->verticalScrollBar()->hide();
    m_bar->show();
}

void BodyView::leaveWindowed()
{
    if (!m_windowed)
        return;
    m_windowed = false;
    m_bar->hide();
    m_edit->verticalScrollBar()->show();
    m_edit->setVerticalScrollBarPolicy(m_barPolicy);
    m_edit->setLineWrapMode(m_wrap);
    m_edit->setReadOnly(m_readOnly);
}

int BodyView::visibleRows() const
{
    const int lineHeight = qMax(1, QFontMetrics(m_edit->font()).lineSpacing());
    return qMax(1, m_edit->viewport()->height() / lineHeight);
}

void BodyView::updateRange()
{
    if (!m_windowed)
        return;
    const QSignalBlocker blocker(m_bar);
    const int visible = visibleRows();
    m_bar->setRange(0, int(qMin<qsizetype>(INT_MAX, qMax<qsizetype>(0, m_text.rowCount() - visible))));
    m_bar->setPageStep(visible);
    m_bar->setSingleStep(1);
}

qsizetype BodyView::topRow() const
{
    return m_windowed ? m_first + m_edit->verticalScrollBar()->value() : m_edit->verticalScrollBar()->value();
}

void BodyView::scrollTo(qsizetype row)
{
    if (!m_windowed) {
        m_edit->verticalScrollBar()->setValue(int(qMin<qsizetype>(row, INT_MAX)));
        return;
    }
    row = qBound<qsizetype>(0, row, qMax<qsizetype>(0, m_text.rowCount() - 1));
    const qsizetype visible = visibleRows();
    // Rows held above and below the place shown, unless the body ends there.
    const bool roomAbove = row - m_first >= visible || m_first == 0;
    const bool roomBelow = m_first + m_count - row >= 2 * visible || m_first + m_count >= m_text.rowCount();
    if (row < m_first || row >= m_first + m_count || !roomAbove || !roomBelow)
        fill(row);
    else
        m_edit->verticalScrollBar()->setValue(int(row - m_first));
}

void BodyView::fill(qsizetype row)
{
    const qsizetype total = m_text.rowCount();
    const qsizetype oldFirst = m_first;
    m_first = qBound<qsizetype>(0, row - kWindowRows / 3, qMax<qsizetype>(0, total - kWindowRows));
    m_count = qMin(kWindowRows, total - m_first);
    // The cursor keeps its place in the body where the new rows still hold it, so that the
    // keys go on from there.
    const QTextCursor cursor = m_edit->textCursor();
    const qsizetype cursorRow = oldFirst + cursor.blockNumber();
    const int cursorColumn = cursor.positionInBlock();
    m_filling = true;
    m_edit->setPlainText(m_text.rows(m_first, m_count));
    if (cursorRow >= m_first && cursorRow < m_first + m_count) {
        const QTextBlock block = m_edit->document()->findBlockByNumber(int(cursorRow - m_first));
        QTextCursor moved(block);
        moved.setPosition(block.position() + qMin(cursorColumn, block.length() - 1));
        m_edit->setTextCursor(moved);
    }
    m_edit->verticalScrollBar()->setValue(int(row - m_first));
    m_filling = false;
    const QSignalBlocker blocker(m_bar);
    m_bar->setValue(int(qMin<qsizetype>(topRow(), INT_MAX)));
}

void BodyView::followEdit(int value)
{
    if (!m_windowed || m_filling)
        return;
    // The wheel or the keys moved the rows held: the bar follows, and rows come in before
    // the edge of those held is reached.
    const qsizetype row = m_first + value;
    scrollTo(row);
    const QSignalBlocker blocker(m_bar);
    m_bar->setValue(int(qMin<qsizetype>(topRow(), INT_MAX)));
}

bool BodyView::eventFilter(QObject* watched, QEvent* event)
{
    // Compared, not asked: events still come while the edit box is being destroyed.
    if (watched == m_viewport && event->type() == QEvent::Resize)
        updateRange();
    return QObject::eventFilter(watched, event);
}
