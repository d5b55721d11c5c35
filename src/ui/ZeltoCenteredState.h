#pragma once

#include <QWidget>

// Places `content` in the middle of all the space its container is given,
// both ways; the returned container takes ownership of it.
QWidget* zeltoCenteredState(QWidget* content, QWidget* parent = nullptr);
