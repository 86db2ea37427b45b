/*
 * Builds a two-row panel of cipher parameter widgets next to the lower text box and shows only the
 * groups of widgets the chosen item uses. Each item's fields are remembered in m_kept under its
 * item number: showItem first stores the fields of the item being left, then fills the widgets
 * from the new item's stored settings. The panel is not in a layout. place() sets its geometry
 * over the box's top and pushes the box's top down by the panel's height, and an event filter on
 * the box repeats this whenever the box moves or resizes. settings() gives the fields with RSA's
 * key source resolved.
 */
#include "gui/convert/cipher_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The height in pixels that the panel takes from the top of the lower box.
constexpr int kPanelHeight = 56;

// Each table lists names in the same order as its combo's rows, so a row number maps to the name
// stored in settings, and indexOf maps back.
const char* const kModes[] = {"", "ecb", "cbc", "cfb", "ofb", "ctr", "gcm"};
const char* const kBlockPaddings[] = {"pkcs7", "zero", "iso10126", "x923", "none"};
const char* const kRsaPaddings[] = {"pkcs1", "oaep", "oaep-sha256", "none"};
const char* const kHashes[] = {"md5", "sha1", "sha256", "sha512", "sm3"};

QComboBox* combo(QWidget* parent, const char* name, const QStringList& items)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->addItems(items);
    return box;
}

// Case-insensitive match. An unknown name gives 0, the first row: with kHashes, "SHA256" gives 2
// and "foo" gives 0.
template <size_t N> int indexOf(const char* const (&names)[N], const QString& value)
{
    for (size_t i = 0; i < N; ++i) {
        if (value.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return 0;
}

bool isRsa(int item)
{
    return item == int(cipher::Item::Rsa);
}

} // namespace

CipherPanel::CipherPanel(QPlainTextEdit* lowerBox)
    : QObject(lowerBox)
    , m_lower(lowerBox)
{
    // Created as a sibling of the lower box, under the same parent, so it can be placed over the
    // box's top edge.
    m_panel = new QWidget(lowerBox->parentWidget());
    m_panel->setObjectName(QStringLiteral("CipherParamPanel"));
    auto* rows = new QVBoxLayout(m_panel);
    rows->setContentsMargins(0, 0, 0, 4);
    rows->setSpacing(3);
    auto* first = new QHBoxLayout;
    auto* second = new QHBoxLayout;
    rows->addLayout(first);
    rows->addLayout(second);
    const auto label = [this](const QString& text) { return new QLabel(text, m_panel); };

    m_key = new QLineEdit(m_panel);
    m_key->setObjectName(QStringLiteral("CipherKeyEdit"));
    m_keyForm = combo(m_panel, "CipherKeyFormCombox", {"文本", "Hex", "Base64"});
    m_iv = new QLineEdit(m_panel);
    m_iv->setObjectName(QStringLiteral("CipherIvEdit"));
    m_ivForm = combo(m_panel, "CipherIvFormCombox", {"文本", "Hex", "Base64"});
    m_keyFileButton = new QPushButton(QStringLiteral("密钥文件…"), m_panel);
    m_keyFileButton->setObjectName(QStringLiteral("CipherKeyFileBtn"));
    m_modulus = new QLineEdit(m_panel);
    m_modulus->setObjectName(QStringLiteral("CipherModulusEdit"));
    m_modulus->setPlaceholderText(QStringLiteral("十六进制，填写时代替密钥"));
    m_exponent = new QLineEdit(m_panel);
    m_exponent->setObjectName(QStringLiteral("CipherExponentEdit"));
    m_exponent->setPlaceholderText(QStringLiteral("010001"));
    QLabel* keyLabel = label(QStringLiteral("密钥："));
    QLabel* ivLabel = label(QStringLiteral("IV："));
    QLabel* modulusLabel = label(QStringLiteral("模数："));
    QLabel* exponentLabel = label(QStringLiteral("指数："));
    first->addWidget(keyLabel);
    first->addWidget(m_key, 3);
    first->addWidget(m_keyForm);
    first->addWidget(m_keyFileButton);
    first->addWidget(modulusLabel);
    first->addWidget(m_modulus, 2);
    first->addWidget(exponentLabel);
    first->addWidget(m_exponent, 1);
    first->addWidget(ivLabel);
    first->addWidget(m_iv, 2);
    first->addWidget(m_ivForm);

    m_mode = combo(m_panel, "CipherModeCombox", {"自动", "ECB", "CBC", "CFB", "OFB", "CTR", "GCM"});
    m_padding = combo(m_panel, "CipherPaddingCombox", {});
    m_outForm = combo(m_panel, "CipherOutFormCombox", {"Base64", "Hex"});
    m_charset = combo(m_panel, "CipherCharsetCombox", {"GBK", "UTF-8"});
    m_hash = combo(m_panel, "CipherHashCombox", {"MD5", "SHA1", "SHA256", "SHA512", "SM3"});
    m_c1c2c3 = new QCheckBox(QStringLiteral("C1C2C3"), m_panel);
    m_c1c2c3->setObjectName(QStringLiteral("CipherC1C2C3Check"));
    m_utc = new QCheckBox(QStringLiteral("UTC"), m_panel);
    m_utc->setObjectName(QStringLiteral("CipherUtcCheck"));
    m_ms = new QCheckBox(QStringLiteral("毫秒"), m_panel);
    m_ms->setObjectName(QStringLiteral("CipherMsCheck"));
    // Keys are kept across restarts only when the user asks for it.
    m_rememberKeys = new QCheckBox(QStringLiteral("记住密钥"), m_panel);
    m_rememberKeys->setObjectName(QStringLiteral("CipherRememberKeyCheck"));
    m_rememberKeys->setToolTip(QStringLiteral("勾选后，密钥、IV和RSA公钥在下次打开时仍在（保存在用户配置文件中）"));
    QLabel* modeLabel = label(QStringLiteral("模式："));
    QLabel* paddingLabel = label(QStringLiteral("填充："));
    QLabel* outLabel = label(QStringLiteral("密文："));
    QLabel* charsetLabel = label(QStringLiteral("字符集："));
    QLabel* hashLabel = label(QStringLiteral("摘要："));
    for (QWidget* w :
         {static_cast<QWidget*>(modeLabel), static_cast<QWidget*>(m_mode), static_cast<QWidget*>(paddingLabel),
          static_cast<QWidget*>(m_padding), static_cast<QWidget*>(hashLabel), static_cast<QWidget*>(m_hash),
          static_cast<QWidget*>(outLabel), static_cast<QWidget*>(m_outForm), static_cast<QWidget*>(charsetLabel),
          static_cast<QWidget*>(m_charset), static_cast<QWidget*>(m_c1c2c3), static_cast<QWidget*>(m_utc),
          static_cast<QWidget*>(m_ms), static_cast<QWidget*>(m_rememberKeys)})
        second->addWidget(w);
    second->addStretch(1);

    // A widget may belong to several groups. showItem applies the groups in order, so a later
    // setting wins, as m_keyForm's does.
    m_keyed = {keyLabel, m_key, m_rememberKeys};
    m_blockOnly = {m_keyForm, ivLabel, m_iv, m_ivForm, modeLabel, m_mode};
    m_hmacOnly = {hashLabel, m_hash};
    m_sm2Only = {m_c1c2c3};
    m_timeOnly = {m_utc, m_ms};
    m_cipherText = {outLabel, m_outForm, charsetLabel, m_charset};
    m_paddingParts = {paddingLabel, m_padding};
    m_rsaOnly = {m_keyFileButton, modulusLabel, m_modulus, exponentLabel, m_exponent};

    connect(m_keyFileButton, &QPushButton::clicked, this, &CipherPanel::chooseKeyFile);
    // Typing a key puts the file aside: the field is the key again.
    connect(m_key, &QLineEdit::textEdited, this, [this] {
        if (!m_keyFile.isEmpty() && isRsa(m_item))
            setKeyFile(QString());
    });

    // The panel starts hidden until an item with parameters is shown; the filter watches the box
    // from the start.
    showKeyFile();
    m_panel->hide();
    m_lower->installEventFilter(this);
}

void CipherPanel::showItem(int item)
{
    // The fields on show are stored under the item being left before anything is replaced.
    if (m_item >= 0)
        keep();
    // m_item becomes -1 for a negative item or one for which cipher::itemHasParameters is false.
    m_item = item >= 0 && cipher::itemHasParameters(cipher::Item(item)) ? item : -1;
    if (m_item < 0) {
        if (m_panel->isVisible()) {
            m_panel->hide();
            // Hiding gives the box its top back: the top moves up to where the panel began.
            // m_placing stops the event filter from placing the panel again.
            QRect r = m_lower->geometry();
            r.setTop(m_panel->y());
            m_placing = true;
            m_lower->setGeometry(r);
            m_placing = false;
        }
        return;
    }
    const cipher::Item it = cipher::Item(item);
    // Block ciphers are the cipher::Item values from Aes through Sm4, inclusive, in the enum's
    // order.
    const bool block = it >= cipher::Item::Aes && it <= cipher::Item::Sm4;
    const bool hmac = it == cipher::Item::Hmac;
    const bool time = it == cipher::Item::Timestamp;
    for (QWidget* w : m_keyed)
        w->setVisible(!time);
    for (QWidget* w : m_blockOnly)
        w->setVisible(block);
    // Overrides m_blockOnly's setting, so HMAC shows the key form too.
    m_keyForm->setVisible(block || hmac);
    for (QWidget* w : m_hmacOnly)
        w->setVisible(hmac);
    for (QWidget* w : m_sm2Only)
        w->setVisible(it == cipher::Item::Sm2);
    for (QWidget* w : m_timeOnly)
        w->setVisible(time);
    for (QWidget* w : m_cipherText)
        w->setVisible(!time);
    for (QWidget* w : m_paddingParts)
        w->setVisible(block || isRsa(item));
    for (QWidget* w : m_rsaOnly)
        w->setVisible(isRsa(item));

    // The padding rows are rebuilt for each item: RSA's follow kRsaPaddings and the others follow
    // kBlockPaddings.
    m_padding->clear();
    if (isRsa(item))
        m_padding->addItems({"PKCS#1", "OAEP", "OAEP-SHA256", QStringLiteral("无")});
    else
        m_padding->addItems({"PKCS#7", QStringLiteral("零"), "ISO 10126", "ANSI X9.23", QStringLiteral("无")});

    cipher::Settings s = m_kept.value(item);
    // An item never kept gets default settings; SM2 and HMAC start with hex output.
    if (!m_kept.contains(item) && (item == int(cipher::Item::Sm2) || hmac))
        s.outForm = "hex";
    // RSA keeps its key as bytes in rsaKey; other items keep their key as text.
    m_key->setText(isRsa(item) ? QString::fromLatin1(s.rsaKey) : s.key);
    m_modulus->setText(s.modulus);
    m_exponent->setText(s.exponent);
    m_keyFile = s.rsaKeyFile;
    showKeyFile();
    // Form values are used directly as row numbers of the key and IV form combos.
    m_keyForm->setCurrentIndex(int(s.keyForm));
    m_iv->setText(s.iv);
    m_ivForm->setCurrentIndex(int(s.ivForm));
    m_mode->setCurrentIndex(indexOf(kModes, s.mode));
    m_padding->setCurrentIndex(isRsa(item) ? indexOf(kRsaPaddings, s.rsaPadding) : indexOf(kBlockPaddings, s.padding));
    // Only "hex" selects row 1. Any other value, including an empty one, shows Base64, and
    // likewise any charset but UTF-8 shows GBK.
    m_outForm->setCurrentIndex(s.outForm == "hex" ? 1 : 0);
    m_charset->setCurrentIndex(s.charset.compare("UTF-8", Qt::CaseInsensitive) == 0 ? 1 : 0);
    m_hash->setCurrentIndex(indexOf(kHashes, s.hash));
    m_c1c2c3->setChecked(s.c1c2c3);
    m_utc->setChecked(s.utc);
    m_ms->setChecked(s.milliseconds);
    // Placed only when the panel first becomes visible; while it stays shown, the event filter
    // keeps it placed.
    if (!m_panel->isVisible()) {
        m_panel->show();
        place();
    }
}

cipher::Settings CipherPanel::settings() const
{
    cipher::Settings s = fields();
    // A modulus of "  00AB " counts as filled, because it is trimmed first, and clears both the
    // key and the file. With no modulus, a key file clears the key text.
    if (!s.modulus.trimmed().isEmpty()) {
        s.rsaKey.clear();
        s.rsaKeyFile.clear();
    } else if (!s.rsaKeyFile.isEmpty()) {
        s.rsaKey.clear();
    }
    return s;
}

void CipherPanel::setKeyFile(const QString& path)
{
    m_keyFile = path;
    // Clearing the key field lets its placeholder name the chosen file.
    if (!path.isEmpty())
        m_key->clear();
    showKeyFile();
}

void CipherPanel::chooseKeyFile()
{
    const QString path = QFileDialog::getOpenFileName(m_panel, QStringLiteral("密钥文件"), m_keyFile,
                                                      QStringLiteral("密钥 (*.pem *.der *.key *.pub);;所有文件 (*)"));
    // A cancelled dialog returns an empty path, and the current file stays.
    if (!path.isEmpty())
        setKeyFile(path);
}

// While a file is the key, the empty key field says which one.
void CipherPanel::showKeyFile()
{
    // The placeholder shows only the file name; the tooltip carries the full path and is empty
    // when no file is set.
    m_key->setPlaceholderText(m_keyFile.isEmpty()
                                  ? QStringLiteral("密钥（RSA：PEM 或 Base64 公钥/私钥；SM2：十六进制）")
                                  : QStringLiteral("密钥文件：%1").arg(QFileInfo(m_keyFile).fileName()));
    m_key->setToolTip(m_keyFile);
}

// Everything the panel holds, as kept for the item.
cipher::Settings CipherPanel::fields() const
{
    cipher::Settings s;
    // RSA puts its key into rsaKey with the file and the modulus parts; every other item uses key.
    if (isRsa(m_item)) {
        s.rsaKey = m_key->text().toLatin1();
        s.rsaKeyFile = m_keyFile;
        s.modulus = m_modulus->text();
        s.exponent = m_exponent->text();
    } else {
        s.key = m_key->text();
    }
    s.keyForm = cipher::Form(m_keyForm->currentIndex());
    // SM2's key form is taken as Hex whatever its combo shows.
    if (m_item == int(cipher::Item::Sm2))
        s.keyForm = cipher::Form::Hex;
    s.iv = m_iv->text();
    s.ivForm = cipher::Form(m_ivForm->currentIndex());
    // std::max maps row -1 (no row chosen, as in an empty combo) to row 0 of each table.
    s.mode = QLatin1String(kModes[std::max(0, m_mode->currentIndex())]);
    if (isRsa(m_item))
        s.rsaPadding = QLatin1String(kRsaPaddings[std::max(0, m_padding->currentIndex())]);
    else
        s.padding = QLatin1String(kBlockPaddings[std::max(0, m_padding->currentIndex())]);
    s.outForm = m_outForm->currentIndex() == 1 ? "hex" : "base64";
    s.charset = m_charset->currentText();
    s.hash = QLatin1String(kHashes[std::max(0, m_hash->currentIndex())]);
    s.c1c2c3 = m_c1c2c3->isChecked();
    s.utc = m_utc->isChecked();
    s.milliseconds = m_ms->isChecked();
    return s;
}

void CipherPanel::keep()
{
    // Called only while m_item is 0 or more, so no settings are stored under -1.
    m_kept[m_item] = fields();
}

// The window's anchors put the lower box back where the layout has it whenever the window
// changes size; while the panel shows, the box gives its top to the panel again.
bool CipherPanel::eventFilter(QObject* watched, QEvent* event)
{
    // m_placing ignores the Move and Resize events caused by place() itself.
    if (watched == m_lower && !m_placing && m_panel->isVisible()
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        place();
    return QObject::eventFilter(watched, event);
}

void CipherPanel::place()
{
    QRect box = m_lower->geometry();
    // Where the box's top is when the panel does not push it down.
    const int top = m_panel->isVisible() && box.top() == m_panel->geometry().bottom() + 1 ? m_panel->y() : box.top();
    m_panel->setGeometry(box.left(), top, box.width(), kPanelHeight);
    // The box then begins right under the panel: 200 + 56 = 256.
    box.setTop(top + kPanelHeight);
    m_placing = true;
    m_lower->setGeometry(box);
    m_placing = false;
}
