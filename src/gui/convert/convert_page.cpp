#include "gui/convert/convert_page.h"

#include "gui/common/control_binder.h"
#include "gui/common/edit_text.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QWidget>

#include <memory>

namespace {

constexpr char kEncodeEdit[] = "EncodeEdit";
constexpr char kDecodeEdit[] = "DecodeEdit";
constexpr char kEncodeCombox[] = "EncodeCombox";
constexpr char kEncodeParamEdit[] = "EncodeParamEdit";
constexpr char kEncodeBtn[] = "EncodeBtn";
constexpr char kDecodeBtn[] = "DecodeBtn";

ConvertControls bindControls(QWidget* page)
{
    ui::ControlBinder binder(page);
    return ConvertControls{
        .encodeEdit = binder.bind<QPlainTextEdit>(kEncodeEdit),
        .decodeEdit = binder.bind<QPlainTextEdit>(kDecodeEdit),
        .combo = binder.bind<QComboBox>(kEncodeCombox),
        .paramEdit = binder.bind<QLineEdit>(kEncodeParamEdit),
        .encodeBtn = binder.bind<QPushButton>(kEncodeBtn),
        .decodeBtn = binder.bind<QPushButton>(kDecodeBtn),
    };
}

} // namespace

ConvertPage::ConvertPage(QWidget* page, QLabel* statusText, TextCodec& codec, ByteHexHelper& hex,
                         DigestHelper& digest)
    : QObject(page)
    , m_conversions(codec, hex, digest)
    , m_ui(bindControls(page))
    , m_status(statusText)
{
    connect(m_ui.encodeBtn, &QPushButton::clicked, this, [this] { convert(false); });
    connect(m_ui.decodeBtn, &QPushButton::clicked, this, [this] { convert(true); });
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
    const int item = m_ui.combo->currentIndex();
    if (m_worker)
        return;
    if (!Conversions::converts(item, upward)) {
        // The boxes stay as they are: erasing the user's text would help no one.
        showNote(item < 0 || item >= Conversions::ItemCount ? QStringLiteral("请先在列表中选择一种转换")
                                                            : QStringLiteral("摘要无法反向转换"));
        return;
    }
    const QString parameter = m_ui.paramEdit->text();
    const QString input = ui::editText(upward ? m_ui.decodeEdit : m_ui.encodeEdit);
    QPlainTextEdit* target = upward ? m_ui.encodeEdit : m_ui.decodeEdit;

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
    m_ui.encodeBtn->setEnabled(!busy);
    m_ui.decodeBtn->setEnabled(!busy);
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
