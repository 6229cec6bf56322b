#pragma once

#include <QString>

#include <string>

// Texts of the model are bytes; a widget shows them as Latin-1, so that every
// byte stays one character and nothing is cut in two.
class Latin1
{
public:
    static QString toQt(const std::string& bytes)
    {
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }

    // Characters beyond Latin-1 become '?'.
    static std::string fromQt(const QString& text)
    {
        const QByteArray bytes = text.toLatin1();
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
};
