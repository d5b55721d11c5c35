/*
 * Builds a result label, a confirmation box that answers through a callback, and a printer icon
 * painted in code. A label from resultLabel() starts hidden and is then driven by showResult(),
 * which sets its text, colour and visibility together.
 */
#include "printing/ZeltoPrintingWidgets.h"

#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>

#include "ui/ZeltoPaintBands.h"

namespace ZeltoPrintingWidgets {

QLabel* resultLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->hide();
    return label;
}

QMessageBox* askToRepeat(QWidget* parent, const RepeatQuestion& question, std::function<void(bool send)> answered)
{
    auto* box = new QMessageBox(parent);
    box->setObjectName(question.objectName);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(question.title);
    box->setText(question.title);
    box->setInformativeText(question.detail);
    QPushButton* again = box->addButton(question.sendTitle, QMessageBox::AcceptRole);
    again->setObjectName(question.sendObjectName);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // open() returns at once, so the choice arrives only here. Escape counts as Cancel, being its
    // escape button.
    QObject::connect(box, &QMessageBox::finished, box, [box, again, answered = std::move(answered)] {
        const bool send = box->clickedButton() == again;
        // Deletion is deferred because the box is still emitting finished and its connection holds
        // `answered`.
        box->deleteLater();
        answered(send);
    });
    box->open();
    return box;
}

void showResult(QLabel* label, const QString& text, bool wentWell)
{
    label->setText(text);
    if (wentWell) {
        // A red style sheet left by an earlier failure would override the palette role, so it is
        // cleared first.
        label->setStyleSheet(QString());
        label->setForegroundRole(QPalette::PlaceholderText);
    } else {
        label->setStyleSheet(QStringLiteral("color: #d70015;"));
    }
    label->setVisible(!text.isEmpty());
}

QIcon printerIcon(const QColor& ink)
{
    QIcon icon;
    // One drawing on a 16-unit grid serves both sizes: at 32 the scale is 2 and the 1.2 pen
    // becomes 2.4 pixels wide.
    for (const int side : {16, 32}) {
        QPixmap picture(side, side);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        // A few rows at a time: the symbol whole would wait for Qt's fill threads.
        ZeltoPaintBands::draw(painter, picture.rect(), [&] {
            // The callback may run for several bands, so the scale must be undone or it would
            // build up.
            painter.save();
            painter.scale(side / 16.0, side / 16.0);
            painter.setPen(QPen(ink, 1.2));
            painter.setBrush(Qt::NoBrush);
            // Paper feeding in, the body, the sheet coming out.
            painter.drawRect(QRectF(4.5, 1.5, 7, 4));
            QPainterPath body;
            body.addRoundedRect(QRectF(1.5, 5.5, 13, 6), 1.5, 1.5);
            painter.drawPath(body);
            // The white fill hides the body's lower edge, at y 11.5, behind the sheet, which spans
            // 9.5 to 14.5.
            painter.setBrush(Qt::white);
            painter.drawRect(QRectF(4.5, 9.5, 7, 5));
            painter.restore();
        }, ZeltoPaintBands::kSymbolRows);
        painter.end();
        icon.addPixmap(picture);
    }
    return icon;
}

}  // namespace ZeltoPrintingWidgets
