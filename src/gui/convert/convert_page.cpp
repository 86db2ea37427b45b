#include "gui/convert/convert_page.h"

#include "gui/common/edit_text.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QWidget>

#include <memory>

ConvertPage::ConvertPage(QWidget* page, TextCodec& codec, ByteHexHelper& hex, DigestHelper& digest)
    : QObject(page), m_conversions(codec, hex, digest)
{
    m_encodeEdit = page->findChild<QPlainTextEdit*>(QStringLiteral("EncodeEdit"));
    m_decodeEdit = page->findChild<QPlainTextEdit*>(QStringLiteral("DecodeEdit"));
    m_combo = page->findChild<QComboBox*>(QStringLiteral("EncodeCombox"));
    m_paramEdit = page->findChild<QLineEdit*>(QStringLiteral("EncodeParamEdit"));
    m_encodeBtn = page->findChild<QPushButton*>(QStringLiteral("EncodeBtn"));
    m_decodeBtn = page->findChild<QPushButton*>(QStringLiteral("DecodeBtn"));
    // The status bar belongs to the window, which shares it between its pages.
    m_status = page->window()->findChild<QLabel*>(QStringLiteral("状态条1_text"));
    if (!m_encodeEdit || !m_decodeEdit || !m_combo || !m_paramEdit || !m_encodeBtn || !m_decodeBtn)
        return;
    connect(m_encodeBtn, &QPushButton::clicked, this, [this] { convert(false); });
    connect(m_decodeBtn, &QPushButton::clicked, this, [this] { convert(true); });
}

ConvertPage::~ConvertPage()
{
    // The worker only reads the shared conversion objects, which outlive the page.
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
    }
}

void ConvertPage::convert(bool upward)
{
    const int item = m_combo->currentIndex();
    if (m_worker)
        return;
    if (!Conversions::converts(item, upward)) {
        // The boxes stay as they are: erasing the user's text would help no one.
        showNote(item < 0 || item >= Conversions::ItemCount ? QStringLiteral("请先在列表中选择一种转换")
                                                            : QStringLiteral("摘要无法反向转换"));
        return;
    }
    const QString parameter = m_paramEdit->text();
    const QString input = ui::editText(upward ? m_decodeEdit : m_encodeEdit);
    QPlainTextEdit* target = upward ? m_encodeEdit : m_decodeEdit;

    auto outcome = std::make_shared<Conversions::Outcome>();
    m_worker = QThread::create([this, outcome, item, parameter, input, upward] {
        *outcome = upward ? m_conversions.up(item, parameter, input) : m_conversions.down(item, parameter, input);
    });
    connect(m_worker, &QThread::finished, this, [this, outcome, target] {
        // finished() comes from the ending thread itself: let it end before deleting it.
        m_worker->wait();
        delete m_worker;
        m_worker = nullptr;
        if (outcome->done) {
            ui::setEditText(target, outcome->text);
            showNote(Conversions::unmappedNote(outcome->unmapped));
        }
        setBusy(false);
    });
    setBusy(true);
    m_worker->start();
}

void ConvertPage::setBusy(bool busy)
{
    m_encodeBtn->setEnabled(!busy);
    m_decodeBtn->setEnabled(!busy);
}

void ConvertPage::showNote(const QString& note)
{
    if (!m_status)
        return;
    if (!note.isEmpty())
        m_status->setText(note);
    else if (!m_note.isEmpty() && m_status->text() == m_note)
        m_status->clear();
    m_note = note;
}
