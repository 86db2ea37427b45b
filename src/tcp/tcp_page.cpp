#include "tcp/tcp_page.h"

#include <QWidget>

TcpPage::TcpPage(QWidget* page, TcpClientObject&, TcpServerObject&, LockObject&)
    : QObject(page)
{
}

TcpPage::~TcpPage() = default;
