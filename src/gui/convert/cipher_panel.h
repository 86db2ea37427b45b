#pragma once

#include "convert/cipher_items.h"

#include <QHash>
#include <QObject>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// The panel of the cipher items' parameters on the "常用转换" page (key, IV, mode, padding,
// forms, charset, hash, SM2's order, the timestamp's zone and unit). It lies over the top of
// the lower box, which gives way to it while it is shown, and shows only the fields the item
// reads. Each item keeps its last settings while the program runs.
//
// Threads: GUI thread only.
class CipherPanel : public QObject {
    Q_OBJECT
public:
    // lowerBox is the page's lower box; the panel is placed over its top edge.
    explicit CipherPanel(QPlainTextEdit* lowerBox);

    // Shows the panel for the item (with its last settings), or hides it for an item that
    // reads none; the settings on show go back to the item shown before.
    void showItem(int cipherItem);
    // What the panel holds now for the item it shows.
    // For RSA a filled modulus wins over the key file, and the key file over the key field.
    cipher::Settings settings() const;
    // RSA's key file (what "密钥文件…" chooses); an empty path goes back to the key field.
    void setKeyFile(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void keep();
    cipher::Settings fields() const;
    void chooseKeyFile();
    void showKeyFile();

    QPlainTextEdit* m_lower;
    QWidget* m_panel;
    QLineEdit* m_key;
    QPushButton* m_keyFileButton;
    QLineEdit* m_modulus;
    QLineEdit* m_exponent;
    QString m_keyFile;
    QComboBox* m_keyForm;
    QLineEdit* m_iv;
    QComboBox* m_ivForm;
    QComboBox* m_mode;
    QComboBox* m_padding;
    QComboBox* m_outForm;
    QComboBox* m_charset;
    QComboBox* m_hash;
    QCheckBox* m_c1c2c3;
    QCheckBox* m_utc;
    QCheckBox* m_ms;
    QCheckBox* m_rememberKeys; // "记住密钥"
    QList<QWidget*> m_blockOnly, m_hmacOnly, m_sm2Only, m_timeOnly, m_keyed, m_cipherText, m_paddingParts, m_rsaOnly;
    int m_item = -1;
    QHash<int, cipher::Settings> m_kept;
    bool m_placing = false;
};
