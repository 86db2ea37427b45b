#include "convert/text_codec.h"

#include <QMutex>

#include <opencc/Config.hpp>
#include <opencc/Converter.hpp>

#include <string>

// Apart from the text operations, so that a program using only those does not load OpenCC.

namespace {

// Character-for-character conversion between the Chinese variants: a segmentation on the
// character table alone keeps OpenCC from rewriting phrases, which could change the length.
class ChineseVariants {
public:
    explicit ChineseVariants(const char* table)
        : m_table(table)
    {
    }

    QString convert(const QString& text)
    {
        if (text.isEmpty())
            return text;
        opencc::ConverterPtr converter = get();
        if (!converter)
            return QString();
        try {
            const QString whole = QString::fromStdString(converter->Convert(text.toStdString()));
            if (whole.toUcs4().size() == text.toUcs4().size())
                return whole;
            // A table entry of another length: convert one character at a time, keeping
            // any character whose counterpart is not exactly one character.
            QString out;
            for (const char32_t c : text.toUcs4()) {
                const QString one = QString::fromUcs4(&c, 1);
                const QString mapped = QString::fromStdString(converter->Convert(one.toStdString()));
                out += mapped.toUcs4().size() == 1 ? mapped : one;
            }
            return out;
        } catch (...) {
            return QString();
        }
    }

private:
    opencc::ConverterPtr get()
    {
        QMutexLocker lock(&m_mutex);
        if (!m_converter && !m_failed) {
            const std::string json
                = std::string(R"({"name":"chars","segmentation":{"type":"mmseg","dict":{"type":"ocd2","file":")")
                  + m_table + R"("}},"conversion_chain":[{"dict":{"type":"ocd2","file":")" + m_table + R"("}}]})";
            try {
                opencc::Config config;
                m_converter = config.NewFromString(json, "/usr/share/opencc/");
            } catch (...) {
                m_failed = true;
            }
        }
        return m_converter;
    }

    std::string m_table;
    QMutex m_mutex;
    opencc::ConverterPtr m_converter;
    bool m_failed = false;
};

} // namespace

QString TextCodec::ToTraditional(const QString& text) const
{
    static ChineseVariants variants("STCharacters.ocd2");
    return variants.convert(text);
}

QString TextCodec::ToSimplified(const QString& text) const
{
    static ChineseVariants variants("TSCharacters.ocd2");
    return variants.convert(text);
}
