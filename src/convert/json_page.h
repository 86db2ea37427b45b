#pragma once

#include <QObject>

class QWidget;
class JsonDocument;
class TreeViewWrapper;

// The "Json解析" page: parses, formats and browses a JSON document.
class JsonPage : public QObject
{
    Q_OBJECT
public:
    JsonPage(QWidget* page, JsonDocument& json, TreeViewWrapper& tree);
    ~JsonPage() override;
};
