#pragma once

#include <pages/PageImplBase.hpp>

#include <QLabel>

// A page that shows only its heading, until the page itself is built.
template <class Model> class PlaceholderPageImpl : public PageImplBase<Model>
{
public:
    explicit PlaceholderPageImpl(const char* heading) : heading_(heading) {}

protected:
    void buildSubparts() override
    {
        auto* label =
            this->template control<QLabel>(this->part(), 1, "STHeading", QRect(30, 30, 750, 120));
        label->setText(QString::fromLatin1(heading_));
        label->setFont(this->arial(16));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
    }

private:
    const char* heading_;
};
