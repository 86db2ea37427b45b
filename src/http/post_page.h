#pragma once

#include <QObject>

class QWidget;
class QLabel;
class HttpSession;
class EcodeHtmlRenderer;
class JsonDocument;
class TextCodec;

// The "POST调试" page: composes and sends a request and shows every part of the answer.
class PostPage : public QObject
{
    Q_OBJECT
public:
    PostPage(QWidget* page, QLabel* statusText, HttpSession& session, EcodeHtmlRenderer& renderer, JsonDocument& json, TextCodec& codec);
    ~PostPage() override;
};
