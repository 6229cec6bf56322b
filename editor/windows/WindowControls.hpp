#pragma once

#include <QColor>
#include <QRect>
#include <QString>

#include <optional>

class QLabel;
class QWidget;

// The static texts of the wait and message windows: "Arial" 12 bold, their
// colours and one alignment.
class WindowControls
{
public:
    static constexpr int textAlignment = 0x0084; // Qt::AlignHCenter | Qt::AlignVCenter

    // A static text V+k named `name` at `rect` of `parent`, notifications on.
    // Without a background of its own it shows the window's.
    static QLabel* staticText(QWidget* parent, const char* name, unsigned long id,
                              const QRect& rect, const QString& text, const QColor& foreground,
                              std::optional<QColor> background = std::nullopt);
    // The same for a label made by the caller (of a kind of its own).
    static QLabel* staticText(QLabel* label, const char* name, unsigned long id, const QRect& rect,
                              const QString& text, const QColor& foreground,
                              std::optional<QColor> background = std::nullopt);
};
