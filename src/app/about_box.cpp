#include "app/about_box.h"

#include <QLabel>
#include <QPushButton>
#include <QStringList>

AboutBox::AboutBox(QWidget* owner)
    : QDialog(owner)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QStringLiteral("关于"));
    setFixedSize(346, 189);

    const QStringList lines = {
        QString(),
        QString(),
        QStringLiteral("旨在为广大易友提供方便的POST调试工具"),
        QString(),
        QStringLiteral("--------------------------------------"),
        QString(10, QLatin1Char(' ')) + QString::fromUtf8(kContributor),
        QString(28, QLatin1Char(' ')) + QLatin1String(kAddress),
    };
    auto label = new QLabel(lines.join(QLatin1Char('\n')), this);
    label->setObjectName(QStringLiteral("标签1"));
    // Seven lines of CJK text need more height than the 93 pixels a Windows system font
    // took; the label starts higher so that its last line still clears the button.
    label->setGeometry(17, 8, 306, 118);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("按钮1"));
    ok->setGeometry(276, 126, 57, 27);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::close);
}
