#pragma once

#include <QObject>

class QWidget;
class TextCodec;
class ByteHexHelper;
class DigestHelper;

// The "常用转换" page: converts the upper box into the lower one and back.
class ConvertPage : public QObject
{
    Q_OBJECT
public:
    ConvertPage(QWidget* page, TextCodec& codec, ByteHexHelper& hex, DigestHelper& digest);
    ~ConvertPage() override;
};
