/*
 * Builds the shared static texts. The first overload makes a QLabel under the parent; the second
 * styles whatever label it is given, setting text, name and id, geometry, plain format, Arial 12
 * bold, centred alignment and colours. It then turns on the label's notifier so that text changes
 * reach observers.
 */
#include <windows/WindowControls.hpp>

#include <gui/IControlNotifier.hpp>
#include <gui/ILooks.hpp>
#include <gui/IWindow.hpp>

#include <QLabel>

QLabel* WindowControls::staticText(QWidget* parent, const char* name, unsigned long id,
                                   const QRect& rect, const QString& text, const QColor& foreground,
                                   std::optional<QColor> background)
{
    return staticText(new QLabel(parent), name, id, rect, text, foreground, background);
}

QLabel* WindowControls::staticText(QLabel* label, const char* name, unsigned long id,
                                   const QRect& rect, const QString& text, const QColor& foreground,
                                   std::optional<QColor> background)
{
    label->setText(text);
    IWindow::identify(label, QString::fromLatin1(name), id);
    label->setGeometry(rect);
    // Plain text: any markup characters in a message are shown as typed.
    label->setTextFormat(Qt::PlainText);
    // This overrides the font the frame sets, so both windows' texts share one size.
    label->setFont(ILooks::arial(12, QFont::Bold));
    label->setAlignment(Qt::Alignment(textAlignment));
    ILooks::setTextColour(label, foreground);
    if (background)
        ILooks::setBackground(label, *background, ILooks::Fill::windowAndButtons);
    // Without this, setText through IControlNotifier would signal nothing and FwWaitImpl's text
    // connections would stay silent.
    IControlNotifier::of(label).enableNotification();
    return label;
}
