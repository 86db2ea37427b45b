#include "convert/convert_page.h"

#include "ui/edit_text.h"

#include <QComboBox>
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
    if (m_worker || !Conversions::converts(item, upward))
        return;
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
        if (outcome->done)
            ui::setEditText(target, outcome->text);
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
