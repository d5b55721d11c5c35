/*
 * Shows the closing report of a cash shift as a one-page PDF inside a dialog, and can send the
 * same closing to a thermal printer. Showing the sheet queues render(), which draws from the
 * closure at hand or first loads the ticket's data; draw() then builds the PDF and swaps in a new
 * preview. The loading and printing coroutines hold the panel through a QPointer and look at it
 * again after each wait, since the sheet can be destroyed meanwhile. State changes end in
 * refresh(), which picks the page and the printer controls from the members.
 */
#include "connected/cash/ZeltoConnectedCashReportPanel.h"

#include <cmath>
#include <vector>

#include <QBuffer>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "printing/ZeltoConnectedPDFSheet.h"
#include "connected/session/ZeltoCancelled.h"
#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "printing/ZeltoPrintingWidgets.h"
#include "printing/ZeltoThermalTicket.h"
#include "ui/ZeltoCenteredLoading.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoTypography.h"

namespace {

using ZeltoOperationWidgets::failureText;

const QString kTitle = QStringLiteral("Reporte de cierre de caja");
// The measures are in points and fill a Letter page of 612 by 792: 520 wide plus two margins of 46
// is 612, and 700 high plus the same margins is 792. Change one and the others must follow.
constexpr double kContentWidth = 520;
constexpr double kReportPanelMargin = 46;
constexpr double kReportPanelSpacing = 12;
constexpr double kMaxContentHeight = 700;

// The brand font of a text style at its nominal size in points.
QFont reportFont(ZeltoTextStyle style, std::optional<QFont::Weight> weight = std::nullopt)
{
    QFont font = ZeltoTypography::zelto(style, weight);
    // The nominal point size, with hinting off, keeps the page independent of the screen;
    // makeReport sets the writer to 72 dpi, where one point is one unit.
    font.setPointSizeF(ZeltoTypography::size(style));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The service's time: date, "T", time and zone, without fractions ("+05:00"
// style offset); or with fractions and an offset without a colon.
std::optional<QDateTime> closeTime(const QString& text)
{
    static const QRegularExpression whole(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2})(Z|[+-]\\d{2}:\\d{2})$"));
    static const QRegularExpression fractional(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d+)(Z|[+-]\\d{2})(\\d{2})?$"));
    QString normalised;
    // The two patterns exclude each other, as one forbids fractions and the other demands them.
    // Text that fits neither gives nothing, and the caller then prints it unchanged.
    if (const QRegularExpressionMatch match = whole.match(text); match.hasMatch()) {
        normalised = text;
    } else if (const QRegularExpressionMatch match = fractional.match(text); match.hasMatch()) {
        const QString zone = match.captured(2);
        // With fractions, an offset of hours alone, such as "+05", matches the pattern but is
        // refused here, because its minutes are missing.
        if (zone != QLatin1String("Z") && !match.hasCaptured(3))
            return std::nullopt;
        // Puts in the colon, so "2024-03-01T18:30:00.250+0500" becomes
        // "2024-03-01T18:30:00.250+05:00"; "Z" is kept as it is.
        normalised = match.captured(1) + (zone == QLatin1String("Z") ? zone : zone + u':' + match.captured(3));
    } else {
        return std::nullopt;
    }
    // The patterns check only the shape; a month of 13 passes them and is caught by the validity
    // test.
    const QDateTime parsed = QDateTime::fromString(normalised, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

// One line of the report: a text, a labelled amount, or a rule.
struct Line {
    // `value` is filled for a row alone. `height` stays 0 until makeReport has measured the line,
    // and painting relies on it.
    enum class Kind { text, row, divider };
    Kind kind = Kind::text;
    QString text;
    QString value;
    QFont font;
    double height = 0;
};

}  // namespace

// Builds the three pages of the stack, document, error and wait, and leaves the choice between
// them to refresh(). An invalid time zone is replaced by the system's, so the closing time can
// always be converted.
ZeltoConnectedCashReportPanel::ZeltoConnectedCashReportPanel(QString registerName, ZeltoConnectedCashClosure closure,
                                                             std::optional<ZeltoConnectedCashSettlement> settlement,
                                                             LoadThermal loadThermal, ZeltoThermalPrinter* printer,
                                                             QTimeZone zone, QWidget* parent)
    : QDialog(parent), m_registerName(std::move(registerName)), m_closure(std::move(closure)),
      m_settlement(std::move(settlement)), m_loadThermal(std::move(loadThermal)), m_printer(printer),
      m_zone(zone.isValid() ? std::move(zone) : QTimeZone::systemTimeZone())
{
    // Without ticket data the opening and cash rows can be worked out only when both figures are
    // known; otherwise the report starts at the expected cash. loadThenDraw replaces these rows
    // with the ticket's own.
    if (m_closure.openingCents && m_closure.cashSalesCents) {
        ZeltoThermalCashClose close;
        close.figures.openingCents = *m_closure.openingCents;
        close.figures.cashCents = *m_closure.cashSalesCents;
        close.figures.expectedCents = m_closure.expectedCents;
        m_cashRows = close.cashRows();
    }
    setObjectName(QStringLiteral("zelto-cash-report"));
    setWindowTitle(kTitle);
    setFont(ZeltoTypography::zelto(ZeltoTextStyle::body));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_states = new QStackedWidget(this);
    layout->addWidget(m_states);

    m_documentPage = new QWidget(m_states);
    auto* documentColumn = new QVBoxLayout(m_documentPage);
    documentColumn->setContentsMargins(0, 0, 0, 0);
    documentColumn->setSpacing(0);
    m_thermalRow = new QWidget(m_documentPage);
    auto* thermal = new QHBoxLayout(m_thermalRow);
    thermal->setContentsMargins(20, 0, 20, 20);
    m_thermalButton = new QPushButton(ZeltoPrintingWidgets::printerIcon(palette().color(QPalette::ButtonText)),
                                      QStringLiteral("Imprimir térmico"), m_thermalRow);
    m_thermalButton->setObjectName(QStringLiteral("zelto-cash-report-thermal"));
    // Buttons in a QDialog are auto-default unless told otherwise, so the Enter key could send a
    // print nobody asked for.
    m_thermalButton->setAutoDefault(false);
    connect(m_thermalButton, &QPushButton::clicked, this, &ZeltoConnectedCashReportPanel::requestThermal);
    thermal->addWidget(m_thermalButton);
    m_thermalLine = new QLabel(m_thermalRow);
    m_thermalLine->setObjectName(QStringLiteral("zelto-cash-report-thermal-message"));
    m_thermalLine->setFont(ZeltoTypography::zelto(ZeltoTextStyle::caption));
    m_thermalLine->setForegroundRole(QPalette::PlaceholderText);
    m_thermalLine->setWordWrap(true);
    thermal->addWidget(m_thermalLine, 1);
    documentColumn->addWidget(m_thermalRow);
    m_noPrinter = ZeltoOperationWidgets::secondary(QString::fromUtf8(kNoPrinter), m_documentPage);
    m_noPrinter->setObjectName(QStringLiteral("zelto-cash-report-no-printer"));
    m_noPrinter->setContentsMargins(20, 0, 20, 20);
    documentColumn->addWidget(m_noPrinter);
    m_states->addWidget(m_documentPage);

    m_errorPage = new QWidget(m_states);
    m_errorPage->setMinimumSize(450, 240);
    auto* errorColumn = new QVBoxLayout(m_errorPage);
    errorColumn->setContentsMargins(24, 24, 24, 24);
    errorColumn->setSpacing(16);
    errorColumn->addStretch(1);
    QLabel* errorTitle = ZeltoOperationWidgets::heading(QStringLiteral("No se pudo generar el reporte"),
                                                        ZeltoOperationWidgets::TextSize::title2, m_errorPage);
    errorTitle->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(errorTitle);
    m_errorText = ZeltoOperationWidgets::secondary(QString(), m_errorPage);
    m_errorText->setObjectName(QStringLiteral("zelto-cash-report-error"));
    m_errorText->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(m_errorText);
    auto* close = new QPushButton(QStringLiteral("Cerrar"), m_errorPage);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    errorColumn->addWidget(close, 0, Qt::AlignHCenter);
    errorColumn->addStretch(1);
    m_states->addWidget(m_errorPage);

    m_loading = new ZeltoCenteredLoading(QStringLiteral("Preparando reporte…"), m_states);
    m_loading->setMinimumSize(450, 240);
    m_states->addWidget(m_loading);

    // Turning the printer on or off while the sheet is open must show or hide the print row at
    // once.
    if (m_printer)
        connect(m_printer, &ZeltoThermalPrinter::changed, this, &ZeltoConnectedCashReportPanel::refresh);
    // Needed before the first show: with neither document nor error it selects the wait.
    refresh();
}

ZeltoConnectedCashReportPanel::~ZeltoConnectedCashReportPanel() = default;

// The timer has this panel as its context, so a sheet destroyed before the event loop turns is not
// rendered.
void ZeltoConnectedCashReportPanel::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Made each time the sheet comes on screen, once the wait is shown.
    QTimer::singleShot(0, this, &ZeltoConnectedCashReportPanel::render);
}

// The load is started and not awaited; it reports its end through draw() or refresh().
void ZeltoConnectedCashReportPanel::render()
{
    if (m_fromTicketData)
        loadThenDraw(this);
    else
        draw();
}

// Static, with a guarded pointer instead of `this`, because the coroutine can outlive the sheet.
// The figures are loaded, compared with the closure on screen, stored in the members, and then
// drawn.
QCoro::Task<> ZeltoConnectedCashReportPanel::loadThenDraw(QPointer<ZeltoConnectedCashReportPanel> panel)
{
    // A sheet hidden and shown again during a load calls render() a second time; the flag keeps
    // that from starting a second load.
    if (panel->m_loadingTicketData)
        co_return;
    panel->m_loadingTicketData = true;
    std::optional<QString> failure;
    try {
        QCoro::Task<ZeltoThermalCashClose> loading = panel->m_loadThermal();
        const ZeltoThermalCashClose close = co_await loading;
        // The panel may have been destroyed during the wait, so this test has to come before any
        // use of it.
        if (!panel)
            co_return;
        // The loaded ticket must describe the same closing as the sheet. If the sheet expects
        // 150000 cents and the ticket says 152000, the load ends as a failure and none of the
        // ticket's rows are stored.
        if (close.figures.expectedCents != panel->m_closure.expectedCents
            || close.figures.countedCents != panel->m_closure.countedCents)
            throw ZeltoError::invalid(QString::fromUtf8(kFiguresChanged));
        panel->m_cashRows = close.rows();
        panel->m_salesCount = close.salesCount();
        panel->m_bankDepositCents = close.bankDepositCents;
    } catch (const ZeltoCancelled&) {
        // The register went: nothing to tell.
        if (panel)
            panel->m_loadingTicketData = false;
        co_return;
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!panel)
        co_return;
    // Cleared on success and on failure alike, so the next show can load again.
    panel->m_loadingTicketData = false;
    if (failure) {
        panel->m_error = failure;
        panel->refresh();
        co_return;
    }
    panel->draw();
}

// Makes the new report before touching the old preview, so a failure in makeReport leaves the
// previous sheet and document in place.
void ZeltoConnectedCashReportPanel::draw()
{
    try {
        ZeltoConnectedDocument made = makeReport();
        if (m_sheet) {
            // Signals are cut at once but deletion waits for the event loop, so the old preview
            // can no longer call into this panel in between.
            m_sheet->disconnect(this);
            m_sheet->deleteLater();
        }
        auto* sheet = new ZeltoConnectedPDFSheet(made, {}, {}, m_documentPage);
        // Makes the sheet a plain child widget instead of a window of its own. Changing the flags
        // hides a widget, which is why show() follows.
        sheet->setWindowFlags(Qt::Widget);
        // Index 0 with stretch 1 puts the preview above the printer controls and gives it the
        // spare height.
        static_cast<QVBoxLayout*>(m_documentPage->layout())->insertWidget(0, sheet, 1);
        sheet->show();
        m_sheet = sheet;
        m_document = std::move(made);
    } catch (const std::exception& error) {
        m_error = failureText(error);
    }
    refresh();
}

// Works in three passes: collect the lines, measure them, then paint them under one common scale.
// The scale depends on the total height, so nothing can be painted before all lines are measured.
// A device that fails to open, begin or end throws the same sentence, which draw() shows.
ZeltoConnectedDocument ZeltoConnectedCashReportPanel::makeReport() const
{
    const QString failure = QStringLiteral("No se pudo preparar el PDF.");
    QBuffer sink;
    if (!sink.open(QIODevice::WriteOnly))
        throw ZeltoError::invalid(failure);
    QPdfWriter writer(&sink);
    // At 72 dpi one device unit is one point, so the constants above apply without conversion.
    // With the writer's margins at zero, the margin comes from the translate below alone.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    writer.setCreator(QStringLiteral("Quembino Zelto"));

    const QFont body = reportFont(ZeltoTextStyle::body);
    const QFont headline = reportFont(ZeltoTextStyle::headline);
    std::vector<Line> lines;
    const auto text = [&](const QString& value, const QFont& font) { lines.push_back({Line::Kind::text, value, {}, font}); };
    const auto row = [&](const QString& label, int64_t cents) {
        lines.push_back({Line::Kind::row, label, ZeltoMoney::formatted(cents), body});
    };
    const auto divider = [&] { lines.push_back({Line::Kind::divider, {}, {}, body}); };
    text(kTitle, reportFont(ZeltoTextStyle::title, QFont::DemiBold));
    text(m_registerName, headline);
    if (m_closure.closedAt) {
        const std::optional<QDateTime> closed = closeTime(*m_closure.closedAt);
        // A time that does not read is printed exactly as received rather than dropped.
        text(closed ? ZeltoMoney::locale().toString(closed->toTimeZone(m_zone), QStringLiteral("d MMM yyyy, h:mm ap"))
                    : *m_closure.closedAt,
             body);
    }
    divider();
    for (const ZeltoThermalCashClose::Row& cash : m_cashRows)
        row(cash.label, cash.cents);
    row(QStringLiteral("Efectivo esperado"), m_closure.expectedCents);
    row(QStringLiteral("Efectivo contado"), m_closure.countedCents);
    row(QStringLiteral("Diferencia"), m_closure.differenceCents);
    if (m_salesCount)
        text(*m_salesCount, body);
    // A declared deposit of 0 gets no row, just like a missing one.
    if (m_bankDepositCents && *m_bankDepositCents >= 1)
        row(QStringLiteral("Depósito bancario declarado"), *m_bankDepositCents);
    // The ticket's rows hold the sales and taxes already.
    if (m_settlement && !m_fromTicketData) {
        if (m_settlement->salesCents)
            row(QStringLiteral("Total de ventas"), *m_settlement->salesCents);
        if (m_settlement->taxCents)
            row(QStringLiteral("Impuestos"), *m_settlement->taxCents);
        if (m_settlement->onAccountCents)
            row(QStringLiteral("A cuenta"), *m_settlement->onAccountCents);
    }
    if (!m_closure.note.isEmpty()) {
        divider();
        text(QStringLiteral("Nota del cierre"), headline);
        text(m_closure.note, body);
    }

    double height = 0;
    for (Line& line : lines) {
        // Measured against the writer rather than the screen, so the heights agree with what the
        // painter will use.
        const QFontMetricsF metrics(line.font, &writer);
        if (line.kind == Line::Kind::divider)
            line.height = 1;
        else if (line.kind == Line::Kind::row)
            line.height = metrics.height();
        else
            line.height =
                metrics.boundingRect(QRectF(0, 0, kContentWidth, 1e9), Qt::TextWordWrap | Qt::AlignLeft, line.text)
                    .height();
        height += line.height;
    }
    // There is one gap fewer than lines. The title, the register name, a rule and three amounts
    // are added unconditionally, so the list is never empty and the unsigned subtraction cannot
    // wrap. A total of 1000 gives a scale of 0.7, which also narrows the column from 520 to 364
    // points; a total of 500 stays at 1.
    height += kReportPanelSpacing * double(lines.size() - 1);
    // One page always: what is taller than 700 pt shrinks to fit.
    const double scale = height <= 1 ? 1.0 : std::min(kMaxContentHeight / height, 1.0);

    QPainter painter;
    if (!painter.begin(&writer))
        throw ZeltoError::invalid(failure);
    // Translating before scaling keeps the margin at 46 points; in the other order it would shrink
    // with the content.
    painter.translate(kReportPanelMargin, kReportPanelMargin);
    painter.scale(scale, scale);
    painter.setPen(Qt::black);
    double y = 0;
    for (const Line& line : lines) {
        const QRectF box(0, y, kContentWidth, line.height);
        painter.setFont(line.font);
        switch (line.kind) {
        case Line::Kind::divider:
            painter.fillRect(QRectF(0, y, kContentWidth, 0.5), QColor(0, 0, 0, 60));
            break;
        case Line::Kind::row:
            // Label and amount share one box, one aligned left and the other right. Neither wraps,
            // in keeping with the single line height measured for a row.
            painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, line.text);
            painter.drawText(box, Qt::AlignRight | Qt::AlignTop, line.value);
            break;
        case Line::Kind::text:
            // Width and wrapping must stay the same as in the measuring pass, or the text would
            // run past its height into the next line.
            painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, line.text);
            break;
        }
        y += line.height + kReportPanelSpacing;
    }
    // Ending the painter completes the PDF, so the bytes may be taken from the buffer only after
    // this.
    if (!painter.end())
        throw ZeltoError::invalid(failure);
    sink.close();
    return ZeltoConnectedDocument(sink.data(), QStringLiteral("Cierre de caja - ") + m_registerName + QStringLiteral(".pdf"),
                                  kTitle);
}

// Keeps the sheet open while a thermal print is under way, so its outcome can still be shown. The
// error page's button and the Escape key both come through here.
void ZeltoConnectedCashReportPanel::reject()
{
    if (m_thermalBusy)
        return;
    QDialog::reject();
}

// The first print goes straight out; once an earlier send may have reached the paper, another copy
// needs a confirmation.
void ZeltoConnectedCashReportPanel::requestThermal()
{
    if (m_previousThermalSend) {
        confirmReprint();
        return;
    }
    printThermal(this);
}

void ZeltoConnectedCashReportPanel::confirmReprint()
{
    ZeltoPrintingWidgets::askToRepeat(this,
                                      {QStringLiteral("zelto-cash-report-reprint"),
                                       QStringLiteral("¿Enviar otra copia térmica?"),
                                       QStringLiteral("Revisa primero el papel de la impresora."),
                                       QStringLiteral("Enviar otra copia"),
                                       QStringLiteral("zelto-cash-report-reprint-send")},
                                      [this](bool send) {
                                          if (send)
                                              printThermal(this);
                                      });
}

// Loads the closing afresh, checks it against the sheet, encodes it and sends it. Panel and
// printer are guarded separately, because either can go during a wait.
QCoro::Task<> ZeltoConnectedCashReportPanel::printThermal(QPointer<ZeltoConnectedCashReportPanel> panel)
{
    if (!panel->m_printer || !panel->m_printer->isEnabled() || panel->m_thermalBusy)
        co_return;
    // Set before the first wait, so a second click finds the button disabled and the test above
    // refuses a second run.
    panel->m_thermalBusy = true;
    panel->refresh();
    QPointer<ZeltoThermalPrinter> printer(panel->m_printer);
    std::optional<QString> failure;
    try {
        QCoro::Task<ZeltoThermalCashClose> loading = panel->m_loadThermal();
        const ZeltoThermalCashClose close = co_await loading;
        if (!panel || !printer)
            co_return;
        // The printer can be switched off while the figures load; then nothing is sent, no message
        // is left, and the button is freed again.
        if (!printer->isEnabled()) {
            panel->m_thermalBusy = false;
            panel->refresh();
            co_return;
        }
        // The same check as for the PDF, made before encoding, so a ticket whose figures differ
        // from the sheet never reaches the printer.
        if (close.figures.expectedCents != panel->m_closure.expectedCents ||
            close.figures.countedCents != panel->m_closure.countedCents)
            throw ZeltoError::invalid(QString::fromUtf8(kFiguresChanged));
        // The thermal settings are read after the load, so a change made during the wait is
        // respected.
        QByteArray ticket = ZeltoThermalTicket::cashClose(close, printer->configuration().thermal);
        // The send completes inside the printer even when the sheet goes.
        QCoro::Task<ZeltoThermalPrinter::Outcome> sending = printer->send(std::move(ticket));
        const ZeltoThermalPrinter::Outcome outcome = co_await sending;
        if (!panel)
            co_return;
        // Once true it stays true for the life of the sheet. A send that was not accepted but may
        // have printed counts as well, since a second copy could then be a duplicate.
        panel->m_previousThermalSend = panel->m_previousThermalSend || outcome.mayHavePrinted || outcome.accepted;
        panel->m_thermalMessage = outcome.message;
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!panel)
        co_return;
    // A failure's sentence takes the place of any message left by an earlier print.
    if (failure)
        panel->m_thermalMessage = failure;
    panel->m_thermalBusy = false;
    panel->refresh();
}

// Derives all that is visible from the members, so it can be called at any time and repeated
// without harm.
void ZeltoConnectedCashReportPanel::refresh()
{
    // A finished document wins over an error, so when a later load fails the earlier report stays
    // on screen.
    if (m_document)
        m_states->setCurrentWidget(m_documentPage);
    else if (m_error)
        m_states->setCurrentWidget(m_errorPage);
    else
        m_states->setCurrentWidget(m_loading);
    m_errorText->setText(m_error.value_or(QString()));
    // A printer that is enabled shows the print row, no printer at all shows the notice, and one
    // that is present but disabled shows neither.
    m_thermalRow->setVisible(m_printer && m_printer->isEnabled());
    m_noPrinter->setVisible(!m_printer);
    m_thermalButton->setEnabled(!m_thermalBusy);
    m_thermalLine->setText(m_thermalMessage.value_or(QString()));
    m_thermalLine->setVisible(m_thermalMessage.has_value());
    // The sheet opens on its wait, which holds nothing to take the keys;
    // once the report or its failure stands in its place, they go there.
    const QWidget* focus = focusWidget();
    // Focus moves only when nothing visible in the sheet holds it, so a refresh set off by the
    // printer does not pull it away from where the user is.
    if (isVisible() && m_states->currentWidget() != m_loading && (!focus || focus == this || !focus->isVisible()))
        focusNextChild();
}
