#pragma once

#include <QLabel>
#include <QRect>
#include <QString>
#include <QWidget>

namespace partwright::ui {

// The window's controls carry their object names.
template <typename Widget> Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A label's text is drawn from the top-left of its box; the box grows to the
// right when this font needs more room than the design font did.
inline QLabel* MakeLabel(const char* name, const char* text, QWidget* parent, const QRect& box) {
    auto* label = Named(new QLabel(QString::fromLatin1(text), parent), name);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(box);
    const int needed = label->sizeHint().width();
    if (needed > box.width())
        label->resize(needed, box.height());
    return label;
}

} // namespace partwright::ui
