#include "http/post_page.h"

#include <QWidget>

PostPage::PostPage(QWidget* page, QLabel*, HttpSession&, EcodeHtmlRenderer&, JsonDocument&, TextCodec&)
    : QObject(page)
{
}

PostPage::~PostPage() = default;
