#pragma once

#include <parts/IStandardNotifier.hpp>

#include <QRect>
#include <QWidget>

// A canvas: a plain window whose children sit at fixed pixel positions from
// its top-left corner. Base of the notebook pages and the parts placed on them;
// like every part it is a notifier of its own. A static text or button that
// its font needs more room for than its rectangle gives grows by that much
// (ITextFit) when the canvas is shown or resized and whenever the child's
// text or font changes; children that a layout places keep the place it
// gives them and shrink their font where the text needs it; a notebook keeps
// its tabs whole.
class ICanvas : public QWidget, public IStandardNotifier
{
    Q_OBJECT
public:
    struct Style
    {
        bool visible = true;
    };
    static Style defaultStyle() { return {}; }

    // `parent` holds the canvas; `owner` is kept for the parts that ask for it
    // (null means the parent).
    ICanvas(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
            const Style& style = defaultStyle());
    ~ICanvas() override;

    unsigned long id() const { return id_; }
    QWidget* owner() const { return owner_; }

    // A background colour of its own, painted under the children.
    void setBackgroundColor(const QColor& color);

protected:
    bool event(QEvent* event) override;

private:
    void fitTexts();

    unsigned long id_;
    QWidget* owner_;
};
