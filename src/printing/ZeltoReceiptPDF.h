#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "printing/ZeltoReceiptPaper.h"
#include "printing/ZeltoThermalProfile.h"

class QPaintDevice;
class QPainter;
struct ZeltoDemoQuote;
struct ZeltoSale;

// The PDF documents of the local register, made in memory: a sale's receipt
// on Letter, A4 or a thermal roll, a demonstration quote, and the printer's
// test page and width guide. Lengths are points (1/72 inch) and positions
// are given as on paper, from the bottom-left corner upwards; the page
// helpers turn them into the painter's top-down coordinates. Every renderer
// throws ZeltoError::invalid, with the thermal profile's own message when
// the roll is wrong and "No se pudo generar el comprobante." when no
// document can be made.
//
// The pages are written with whole-point boxes (an 80 mm roll is 227 pt
// wide, A4 595 × 842): the layout keeps its exact measures and only the
// box is rounded.
namespace ZeltoReceiptPDF {

constexpr double kPointsPerMillimetre = 72 / 25.4;

// The sale's receipt on `paper`; the thermal profile is read only for a roll.
QByteArray make(const ZeltoSale& sale, ZeltoReceiptPaper paper, const ZeltoThermalProfile& thermalProfile);
// A demonstration quote on Letter: 22 items a page, then pages of notes.
QByteArray makeQuote(const ZeltoDemoQuote& quote);
// The printer's test document: the roll test page, or one sheet page.
QByteArray test(ZeltoReceiptPaper paper, const ZeltoThermalProfile& thermalProfile);
// The roll test page with the printable-width line.
QByteArray widthGuide(const ZeltoThermalProfile& thermalProfile);

// The font a size and a weight name: the system's sans.
QFont systemFont(double size, QFont::Weight weight = QFont::Normal);

// One row of a roll document: text in one font, aligned within the
// printable width, `gap` points below the row above; or a thin rule.
struct RollRow;

// A row typeset at a width: its text (none for a rule) and heights.
struct RollBlock {
    std::optional<QString> text;
    QFont font;
    Qt::Alignment alignment = Qt::AlignLeft;
    bool wordWrap = true;
    double height = 0;
    double gap = 0;

    double fullHeight() const { return height + gap; }
    // Draws into `rect`, given top-down: the text from its top, wrapped; a
    // rule fills it black.
    void draw(QPainter& painter, const QRectF& rect) const;
};

struct RollRow {
    QString text;
    QFont font;
    Qt::Alignment alignment = Qt::AlignLeft;
    double gap = 0;
    bool isRule = false;

    static RollRow of(const QString& text, double size, QFont::Weight weight, Qt::Alignment alignment = Qt::AlignLeft,
                      double gap = 0);
    static RollRow rule(double gap);

    // Measured on `device` (72 dpi; a PDF writer when none is given): height
    // is the wrapped text's height, at least the font size, rounded up, plus
    // 2; a rule is 0.75 high.
    RollBlock typeset(double width, bool wordWrap, QPaintDevice* device = nullptr) const;
};

// The geometry of one roll document, from the thermal profile (whose paper
// check it runs): page and printable widths and the top and bottom margin.
struct RollLayout {
    double pageWidth = 0;
    double printableWidth = 0;
    double verticalMargin = 0;

    RollLayout(const ZeltoThermalProfile& profile, double verticalMarginMM);
    double sideMargin() const { return (pageWidth - printableWidth) / 2; }
};

// The receipt's rows on a roll.
std::vector<RollRow> receiptRows(const ZeltoSale& sale);
// Rows stacked on pages of the roll's width: the logo (when given) heads
// every page, a row never splits, and every page is as tall as the tallest.
QByteArray makeRoll(const std::vector<RollRow>& rows, const RollLayout& layout, const QImage& logo = QImage());
// An image's size scaled by min(maxWidth / width, maxHeight / height), up or
// down.
QSizeF logoSize(const QImage& image, double maxWidth, double maxHeight);

// The page helpers the renderers share.
class Document {
public:
    // Draws on pages of `bounds` points until done.
    static QByteArray make(const QSizeF& bounds, const std::function<void(Document&)>& draw);

    // Begins a page (each call another), runs `body` on it and ends it.
    void drawPage(const std::function<void()>& body);
    // One line of text in the rectangle (x, y, width, size + 5), y its bottom
    // edge, cut short with an ellipsis when it does not fit.
    void draw(const QString& text, double x, double y, double width, double size,
              QFont::Weight weight = QFont::Normal, Qt::Alignment alignment = Qt::AlignLeft);
    // A typeset block whose bottom edge is at y.
    void draw(const RollBlock& block, double x, double y, double width);
    // An image scaled into the rectangle whose bottom edge is at y.
    void draw(const QImage& image, double x, double y, const QSizeF& size);

    QPainter& painter() { return *m_painter; }
    QPaintDevice* device() const { return m_device; }
    double pageHeight() const { return m_bounds.height(); }
    // The rectangle at x, y (bottom edge) in the painter's top-down terms.
    QRectF flipped(double x, double y, double width, double height) const;

private:
    Document(QPaintDevice* device, QPainter* painter, const std::function<void()>& nextPage, const QSizeF& bounds);

    QPaintDevice* m_device;
    QPainter* m_painter;
    std::function<void()> m_nextPage;
    QSizeF m_bounds;
};

}  // namespace ZeltoReceiptPDF
