#pragma once

#include <cstdint>

#include <QString>

#include "connected/orders/serve/screen/ZeltoConnectedServeView.h"

class QLabel;
class QPushButton;
class QWidget;

// What the table screen's files share: its split modes and the small
// makers of its texts and controls.
namespace ZeltoConnectedServeViewParts {

struct ModeRow {
    ZeltoConnectedServeView::Mode mode;
    const char* name;
    const char* title;
};

inline constexpr ModeRow kModes[] = {
    {ZeltoConnectedServeView::Mode::full, "full", "Cuenta completa"},
    {ZeltoConnectedServeView::Mode::guest, "guest", "Comensal"},
    {ZeltoConnectedServeView::Mode::items, "items", "Artículos"},
    {ZeltoConnectedServeView::Mode::equalShares, "equalShares", "Partes iguales"},
    {ZeltoConnectedServeView::Mode::amount, "amount", "Por monto"},
};

QString guestTitle(int64_t seat);
// A word-wrapped label, named for tests and assistive technology when
// `name` is given.
QLabel* label(const QString& text, QWidget* parent, const QString& name = {});
QPushButton* button(const QString& text, const QString& name, QWidget* parent);

}  // namespace ZeltoConnectedServeViewParts
