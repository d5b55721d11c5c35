#pragma once

#include <QProxyStyle>

// The program's style: the platform's, except for the thumb of a scroll bar,
// drawn as a pill of the text colour that stands out from its track in either
// appearance. Fusion draws the thumb lighter than the track, near the white of
// the content beside it, so that the grey rest of the track reads as the thumb:
// a form opened at its top looked scrolled to its end.
//
// The menu bar's extension arrow is Qt's own picture, read without making Qt
// load every image format plugin to find the reader of a PNG (see
// ZeltoPackedPng): every main window asks for it as it is built.
class ZeltoScrollBarStyle final : public QProxyStyle {
    Q_OBJECT

public:
    using QProxyStyle::QProxyStyle;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

    // Makes it the application's style over the current one, once. Qt gives
    // the style's palette back to the application on a change of style, so it
    // is called before the application palette is set.
    static void install();

    // Reads the pictures of the menu bar's extension arrow, which every main
    // window asks for as it is built, so that the window takes them read.
    // Any thread.
    static void preparePictures();
};
