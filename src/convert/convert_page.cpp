#include "convert/convert_page.h"

#include <QWidget>

ConvertPage::ConvertPage(QWidget* page, TextCodec&, ByteHexHelper&, DigestHelper&)
    : QObject(page)
{
}

ConvertPage::~ConvertPage() = default;
