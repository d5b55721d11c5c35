#pragma once

#include <algorithm>
#include <vector>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QLabel>

#include "ui/ZeltoAmountLabel.h"

#include <gtest/gtest.h>

// Helpers for driving the local screens offscreen the way a cashier would:
// controls are found by their accessibility identifier (objectName), their
// accessible name or their visible text.
namespace ScreenTest {

// Runs what the event loop has queued, deferred deletions included.
inline void drain()
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

template <class T = QWidget>
T* named(const QObject& root, const QString& objectName)
{
    return root.findChild<T*>(objectName);
}

template <class T = QWidget>
T* accessible(const QObject& root, const QString& accessibleName)
{
    for (T* widget : root.findChildren<T*>())
        if (widget->accessibleName() == accessibleName)
            return widget;
    return nullptr;
}

// The value that assistive technology describes by `caption`, the title
// shown beside it: a screen reader speaks the value itself.
template <class T = QLabel>
T* described(const QObject& root, const QString& caption)
{
    for (T* widget : root.findChildren<T*>())
        if (widget->accessibleDescription() == caption)
            return widget;
    return nullptr;
}

inline QAbstractButton* button(const QObject& root, const QString& text)
{
    for (QAbstractButton* candidate : root.findChildren<QAbstractButton*>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

// The open sheet of that type among the children of `root`.
template <class T = QDialog>
T* openSheet(const QObject& root)
{
    for (T* sheet : root.findChildren<T*>())
        if (sheet->isVisible())
            return sheet;
    return nullptr;
}

// Types text into the focused place of a field, one key per character,
// accents and other non-ASCII characters included.
inline void keys(QWidget* field, const QString& text)
{
    for (QChar c : text) {
        if (c == u'\n')
            QTest::keyClick(field, Qt::Key_Return);
        else
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Replaces a field's text by typing, as the keyboard would.
inline void type(QWidget* field, const QString& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(field))
        line->selectAll();
    else
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Backspace);
    else
        keys(field, text);
}

// The red failure line of a sheet while it is shown; empty otherwise.
inline QString failureText(const QWidget& sheet)
{
    const QWidget* line = sheet.findChild<QWidget*>(QStringLiteral("zelto-failure"));
    if (!line || !line->isVisibleTo(&sheet))
        return {};
    return line->property("text").toString();
}

// Whether the widget would be shown on screen along with `root`.
inline bool shown(const QWidget* widget, const QWidget& root)
{
    return widget && widget->isVisibleTo(&root);
}

// The catalog tiles of `view` on screen, in reading order.
inline std::vector<QWidget*> catalogTiles(const QWidget& view)
{
    std::vector<QWidget*> tiles;
    for (QWidget* tile : view.findChildren<QWidget*>(QStringLiteral("catalog-tile")))
        if (tile->isVisibleTo(&view))
            tiles.push_back(tile);
    std::sort(tiles.begin(), tiles.end(),
              [](QWidget* a, QWidget* b) { return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x()); });
    return tiles;
}

// A catalog holds no more tiles than its screen shows: each tile on screen
// is at least partly in the viewport, and besides them at most one more row
// of tiles was ever made.
inline void expectOnlyAScreenfulOfTiles(const QAbstractScrollArea& view)
{
    const std::vector<QWidget*> tiles = catalogTiles(view);
    ASSERT_FALSE(tiles.empty());
    const QRect screen = view.viewport()->rect();
    for (QWidget* tile : tiles)
        EXPECT_TRUE(QRect(tile->mapTo(view.viewport(), QPoint(0, 0)), tile->size()).intersects(screen));
    const auto columns = std::count_if(tiles.begin(), tiles.end(),
                                       [&](QWidget* tile) { return tile->y() == tiles.front()->y(); });
    const qsizetype made = view.findChildren<QWidget*>(QStringLiteral("catalog-tile")).size();
    EXPECT_LE(made, qsizetype(tiles.size()) + columns);
}

// Whether all of `widget` can be seen with `root`: shown, inside root's
// rectangle and inside the viewport of every scroll area between them.
inline bool wholeInView(const QWidget* widget, const QWidget& root)
{
    if (!widget || !widget->isVisibleTo(&root))
        return false;
    if (!root.rect().contains(QRect(widget->mapTo(&root, QPoint(0, 0)), widget->size())))
        return false;
    for (const QWidget* up = widget->parentWidget(); up && up != &root; up = up->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(up);
        if (area && !area->viewport()->rect().contains(QRect(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size())))
            return false;
    }
    return true;
}

// Whether a label draws all of its one-line text in its width: nothing cut,
// nothing elided (an amount label may draw it smaller).
inline bool textWhole(const QLabel* label)
{
    if (!label)
        return false;
    const auto* amount = dynamic_cast<const ZeltoAmountLabel*>(label);
    const QFont font = amount ? amount->drawnFont() : label->font();
    return QFontMetrics(font).horizontalAdvance(label->text()) <= label->contentsRect().width();
}

// The screen rectangle of a widget, to see whether it moved.
inline QRect placeOf(const QWidget* widget)
{
    return widget ? QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()) : QRect();
}

}  // namespace ScreenTest
