#include "gui/convert/convert_page.h"

#include "base/cancel_flag.h"
#include "convert/cipher_items.h"
#include "gui/common/control_binder.h"
#include "gui/common/edit_text.h"
#include "gui/common/job_buttons.h"
#include "gui/common/page_state.h"
#include "gui/common/status_line.h"
#include "gui/convert/cipher_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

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
    return ConvertControls {
        .encodeEdit = binder.bind<QPlainTextEdit>(kEncodeEdit),
        .decodeEdit = binder.bind<QPlainTextEdit>(kDecodeEdit),
        .combo = binder.bind<QComboBox>(kEncodeCombox),
        .paramEdit = binder.bind<QLineEdit>(kEncodeParamEdit),
        .encodeBtn = binder.bind<QPushButton>(kEncodeBtn),
        .decodeBtn = binder.bind<QPushButton>(kDecodeBtn),
    };
}

// A box's text with CR LF line breaks, made a piece at a time so that a stop is seen in
// between: for a hundred megabytes this takes a while. Incomplete once cancel is set.
QString withCrLf(const QString& plain, const CancelFlag& cancel)
{
    constexpr qsizetype kPiece = 1 << 20;
    QString text;
    text.reserve(plain.size() + plain.size() / 64);
    for (qsizetype at = 0; at < plain.size() && !cancel.isCancelled(); at += kPiece) {
        QString piece = plain.mid(at, kPiece);
        piece.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        text += piece;
    }
    return text;
}

} // namespace

ConvertPage::ConvertPage(QWidget* page, StatusLine& status, TextCodec& codec, ByteHexHelper& hex, DigestHelper& digest)
    : QObject(page)
    , m_page(page)
    , m_status(status)
    , m_conversions(codec, hex, digest)
    , m_ui(bindControls(page))
    , m_cipherPanel(new CipherPanel(m_ui.decodeEdit))
{
    connect(m_ui.combo, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_cipherPanel->showItem(index - Conversions::ItemCount); });
    m_buttons = new JobButtons(page, m_job);
    m_buttons->add(m_ui.encodeBtn, [this] { convert(false); });
    m_buttons->add(m_ui.decodeBtn, [this] { convert(true); });
    m_buttons->disableWhileRunning({m_ui.combo, m_ui.paramEdit});

    // The item and its parameters as last left: the item first, which shows its panel, then
    // the panel's fields; its keys only while "记住密钥" is ticked.
    auto state = new ui::PageState(page, QStringLiteral("convert"));
    state->keep({kEncodeCombox, kEncodeParamEdit, "CipherKeyFormCombox", "CipherIvFormCombox", "CipherModeCombox",
                 "CipherPaddingCombox", "CipherOutFormCombox", "CipherCharsetCombox", "CipherHashCombox",
                 "CipherC1C2C3Check", "CipherUtcCheck", "CipherMsCheck", "CipherRememberKeyCheck"});
    auto remember = page->findChild<QCheckBox*>(QStringLiteral("CipherRememberKeyCheck"));
    for (const char* key : {"CipherKeyEdit", "CipherIvEdit", "CipherModulusEdit", "CipherExponentEdit"})
        state->keepIf(page->findChild<QLineEdit*>(QString::fromUtf8(key)),
                      [remember] { return remember->isChecked(); });
    // Unticking forgets the keys at once.
    connect(remember, &QCheckBox::toggled, state, &ui::PageState::changed);
    state->restore();
}

ConvertPage::~ConvertPage() = default;

void ConvertPage::convert(bool upward)
{
    const int item = m_ui.combo->currentIndex();
    if (item >= Conversions::ItemCount) {
        convertCipher(cipher::Item(item - Conversions::ItemCount), upward);
        return;
    }
    if (!Conversions::converts(item, upward)) {
        // The boxes stay as they are: erasing the user's text would help no one.
        showNote(item < 0 || item >= Conversions::ItemCount ? QStringLiteral("请先在列表中选择一种转换")
                                                            : QStringLiteral("摘要无法反向转换"));
        return;
    }
    // The box's own text is taken here; its line breaks become CR LF on the worker.
    m_job.start(
        [this, item, upward, parameter = m_ui.paramEdit->text(),
         plain = (upward ? m_ui.decodeEdit : m_ui.encodeEdit)->toPlainText()](const CancelFlag& cancel) {
            const Conversions::Input input(withCrLf(plain, cancel));
            return upward ? m_conversions.up(item, parameter, input, &cancel)
                          : m_conversions.down(item, parameter, input, &cancel);
        },
        [this, upward](const Conversions::Outcome& outcome) { finish(upward, outcome); });
}

void ConvertPage::convertCipher(cipher::Item item, bool upward)
{
    if (!cipher::itemConverts(item, upward)) {
        showNote(QStringLiteral("摘要无法反向转换"));
        return;
    }
    // A failure leaves both boxes as they are and says why in one line.
    m_job.start([item, upward, settings = m_cipherPanel->settings(),
                 input = ui::editText(upward ? m_ui.decodeEdit : m_ui.encodeEdit)](
                    const CancelFlag&) { return cipher::runItem(item, upward, settings, input); },
                [this, upward](const cipher::Outcome& outcome) {
                    if (outcome.done)
                        ui::replaceEditText(upward ? m_ui.encodeEdit : m_ui.decodeEdit, outcome.text);
                    showNote(outcome.done ? outcome.summary : outcome.error);
                });
}

void ConvertPage::finish(bool upward, const Conversions::Outcome& outcome)
{
    if (outcome.cancelled) {
        showNote(QStringLiteral("转换已停止，两个编辑框保持原样"));
        return;
    }
    if (!outcome.done) {
        showNote(outcome.reason);
        return;
    }
    ui::replaceEditText(upward ? m_ui.encodeEdit : m_ui.decodeEdit, outcome.text);
    showNote(Conversions::unmappedNote(outcome.unmapped));
}

void ConvertPage::showNote(const QString& note)
{
    m_status.setText(m_page, note);
}
