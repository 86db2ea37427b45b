#include "convert/json_page.h"

#include <QWidget>

JsonPage::JsonPage(QWidget* page, JsonDocument&, TreeViewWrapper&)
    : QObject(page)
{
}

JsonPage::~JsonPage() = default;
