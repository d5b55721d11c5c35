#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QFont>
#include <QLocale>
#include <QString>
#include <QStringList>

#include "platform/ZeltoClock.h"

class ZeltoTotals;
class QDialog;
class QFrame;
class QGroupBox;
class QLineEdit;
class QLabel;
class QVBoxLayout;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// Small pieces shared by the operation panes and their sheets of every area:
// headings, secondary labels, amount rows, the red failure line, empty
// states, growing text boxes and the date forms these screens show.
namespace ZeltoOperationWidgets {

// `base` scaled by `scale` (when it has a point size) at `weight`.
QFont styled(const QFont& base, qreal scale, QFont::Weight weight);
// `font` in the monospaced family, so that typed and counted figures line up.
QFont monospaced(QFont font);

// The fixed-width face at `base`'s size and weight, so that figures line up
// from row to row of a table.
QFont digitFont(const QFont& base);

// Removes a rebuilt piece that may still be running the click that led to
// its replacement: it leaves the screen now and is deleted later.
void discard(QWidget* widget);

// What a screen shows for a failure: the sentence of one of the program's
// own errors unchanged, a general sentence for anything else (a parser's or
// a library's text never reaches the screen).
QString failureText(const std::exception& error);

// The steps of the type scale these screens use.
enum class TextSize { largeTitle, title2, body, callout, caption };

// A label in that size, optionally semibold.
QLabel* label(const QString& text, TextSize size, bool semibold = false, QWidget* parent = nullptr);
// The pane or sheet heading, semibold, named for assistive technology.
QLabel* heading(const QString& text, TextSize size, QWidget* parent = nullptr);
// A one-line label in the secondary (dimmed) style.
QLabel* secondaryLine(const QString& text, QWidget* parent = nullptr);
// A label in the secondary (dimmed) style that wraps its text.
QLabel* secondary(const QString& text, QWidget* parent = nullptr);
// Keeps a label that wraps as tall, at whatever width it is given, as the
// tallest of the `texts` it may show, so that showing another of them moves
// nothing below it.
void keepTallestOf(QLabel* label, const QStringList& texts);
// A secondary text after its symbol (a ZeltoCatalogSymbol name) in the
// same dimmed colour, as a notice under a form's inputs.
QWidget* symbolNotice(const QString& text, const QString& symbol, QWidget* parent = nullptr);

// A row of an amounts block: `title` at the leading edge and `value` at the
// trailing edge (a ZeltoAmountLabel, which shrinks rather than cut the
// figure), the value named after the title for assistive technology.
// `titleLabel` and `valueLabel`, when given, receive the two labels.
QWidget* amountRow(const QString& title, const QString& value, QWidget* parent = nullptr,
                   QLabel** titleLabel = nullptr, QLabel** valueLabel = nullptr);
// A row of a details block: `title` at the leading edge and `value`, which
// wraps when long, at the trailing edge, named after the title.
QWidget* textRow(const QString& title, const QString& value, QWidget* parent = nullptr);
// The amounts of an order above its total, titled: "Subtotal", "Descuento"
// (only when there is a discount, as a negative amount) and "Impuestos
// incluidos".
std::vector<std::pair<QString, int64_t>> amountRows(const ZeltoTotals& totals);
// Adds those amounts to `rows`, each row made by `makeRow`.
void addAmountRows(QVBoxLayout* rows, const ZeltoTotals& totals,
                   const std::function<QWidget*(const QString& title, int64_t cents)>& makeRow);
// The red failure line of a sheet ("zelto-failure"), hidden while it has no
// text. Its space (two lines) is kept while it is hidden.
QLabel* failureLabel(QWidget* parent = nullptr);
// Shows `message` in the failure line; an empty message hides it.
void showFailure(QLabel* label, const QString& message);
// Shows what an operation of a pane came to on `line`, or hides the line
// when there is nothing to say. A new text is brought into view in the
// scroll area that holds the line: below a long form it would land under
// the window's edge, unread.
void showOutcome(QLabel* line, const std::optional<QString>& text);

// A single-line field holding `text`, showing `placeholder` while empty.
QLineEdit* textField(const QString& text, const QString& placeholder, QWidget* parent = nullptr);
// Keeps a frameless field at least as wide as its placeholder, so a layout
// short of room moves it rather than cutting its prompt with "…".
void keepPlaceholderWhole(QLineEdit* field);
// A titled group of a form's rows.
QGroupBox* section(const QString& title, QWidget* parent = nullptr);

// A thin horizontal line between parts of a pane.
QFrame* divider(QWidget* parent = nullptr);

// A prominent (default-styled) button.
QPushButton* prominentButton(const QString& text, QWidget* parent = nullptr);

// The closing row of a sheet: "Cancelar", which only closes it, and the
// prominent primary button, which is returned for the sheet to connect.
QPushButton* addSheetButtons(QVBoxLayout* column, QDialog* sheet, const QString& primaryTitle);

// A centred empty state: a title, an optional text and an optional control
// under them, filling the space it is given. `titleLabel`, when given,
// receives the title's label so that the owner can change it.
QWidget* emptyState(const QString& title, const QString& text = QString(), QWidget* extra = nullptr,
                    QWidget* parent = nullptr, QLabel** titleLabel = nullptr);

// Runs a store call of a sheet: a failure shows its failureText() in
// `failure` and answers false; success answers true and leaves the line as
// it was.
bool attempt(QLabel* failure, const std::function<void()>& action);

// A multi-line text box that grows from `minimumLines` to `maximumLines`
// lines of its font and then scrolls.
QPlainTextEdit* growingTextBox(int minimumLines, int maximumLines, QWidget* parent = nullptr);

// The locale of every number and date these screens show: Mexican Spanish,
// whatever the system's locale.
const QLocale& displayLocale();
// A count before its noun: "1 venta", "0 ventas", "1,250 ventas".
QString count(int64_t number, const QString& singular, const QString& plural);

// Where file dialogs start: the user's Documents folder (XDG), made when
// it is missing as the desktop would make it; the home folder when it
// cannot be.
QString documentsFolder();

// "14 mar 2026, 5:05 p.m.": abbreviated date and short time in Mexican
// Spanish, in the local modes' zone (ZeltoTimeZone::local) or in `zone`.
QString abbreviatedDateTime(ZeltoDate date);
QString abbreviatedDateTime(ZeltoDate date, const QTimeZone& zone);
// "14 mar, 5:05 p.m.": day, abbreviated month, hour (with the AM/PM marker
// where the locale uses one) and minutes, without the year; same zone.
QString dayMonthTime(ZeltoDate date);
QString dayMonthTime(ZeltoDate date, const QTimeZone& zone);

}  // namespace ZeltoOperationWidgets
