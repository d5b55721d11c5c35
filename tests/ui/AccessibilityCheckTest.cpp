/*
 * Shows small windows, each with a known fault or none, and compares what AccessibilityCheck tells
 * with the exact lines expected. The first test runs a table of cases through faults(): each case
 * fills a titled dialog before it is shown, and the whole list of lines must match, in order. The
 * other tests take the window's own title and role, and then alike(), which looks across a window
 * for buttons that sound the same.
 */
#include <functional>

#include <QButtonGroup>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "support/AccessibilityCheck.h"
#include "support/StringPrinter.h"
#include "ui/ZeltoAccessibility.h"

namespace {

// A titled dialog holding what each case adds to it: the least that shows
// one fault a screen reader user meets, and the line the check tells.
struct SpokenCase {
    const char* name;
    // Runs before the window is shown, with the dialog's own column, so a case can also set a
    // state that show() has to respect, such as a hidden widget.
    std::function<void(QDialog&, QVBoxLayout&)> add;
    // Whole lines in the order they are found; an empty list means the check must stay silent.
    QStringList faults;
};

TEST(AccessibilityCheckTest, TellsWhatAScreenReaderUserWouldMiss)
{
    const SpokenCase cases[] = {
        {"controls named by what they show",
         [](QDialog& window, QVBoxLayout& column) {
             column.addWidget(new QPushButton(QStringLiteral("Cobrar $38.00"), &window));
             auto* amount = new QLabel(QStringLiteral("$38.00"), &window);
             // Captioned through label(), the amount gives no fault. The same caption set with
             // setAccessibleName() in a later case replaces the amount in what is spoken, and is
             // reported.
             ZeltoAccessibility::label(amount, QStringLiteral("Total"));
             column.addWidget(amount);
             auto* chevron = new QLabel(QStringLiteral("▾"), &window);
             ZeltoAccessibility::hide(chevron);
             column.addWidget(chevron);
             auto* wait = new QProgressBar(&window);
             // A range of 0 to 0 makes the bar a busy indicator with no percentage, so the name
             // set next is what it has to say.
             wait->setRange(0, 0);
             wait->setAccessibleName(QStringLiteral("Registrando venta"));
             column.addWidget(wait);
         },
         {}},
        {"a name fixed before the text changed",
         [](QDialog& window, QVBoxLayout& column) {
             auto* charge = new QPushButton(QStringLiteral("Cobrar"), &window);
             charge->setObjectName(QStringLiteral("zelto-sample-charge"));
             // The name is a copy of the text at this moment, “Cobrar”. An accessible name does
             // not follow later changes, so after the next line the button shows “Cobrar $38.00”
             // and still speaks the old words.
             charge->setAccessibleName(charge->text());
             charge->setText(QStringLiteral("Cobrar $38.00"));
             column.addWidget(charge);
         },
         {QStringLiteral("zelto-sample-charge: speaks “Cobrar”, not the words it shows, “Cobrar $38.00”")}},
        {"an amount that says its caption only",
         [](QDialog& window, QVBoxLayout& column) {
             // Left without an object name, so the expected line tells the widget by its class and
             // its text; the button of the case above, which has one, is told by that name alone.
             auto* amount = new QLabel(QStringLiteral("$38.00"), &window);
             amount->setAccessibleName(QStringLiteral("Total"));
             column.addWidget(amount);
         },
         {QStringLiteral("QLabel “$38.00”: speaks “Total”, not the words it shows, “$38.00”")}},
        {"an identifier spoken",
         [](QDialog& window, QVBoxLayout& column) {
             auto* more = new QToolButton(&window);
             more->setObjectName(QStringLiteral("zelto-sample-more"));
             more->setAccessibleName(more->objectName());
             column.addWidget(more);
         },
         {QStringLiteral("zelto-sample-more: speaks its identifier “zelto-sample-more”")}},
        {"a glyph read aloud",
         [](QDialog& window, QVBoxLayout& column) {
             // The label has no words besides its glyph, so its line gives the class alone. The
             // button below is told by its words with the glyph left out, while the end of the
             // line quotes the full text.
             column.addWidget(new QLabel(QStringLiteral("⌕"), &window));
             column.addWidget(new QPushButton(QStringLiteral("Funciones de venta  ▾"), &window));
             // Between words, a chevron is the text's own.
             column.addWidget(new QLabel(QStringLiteral("Ajustes › Clasificaciones"), &window));
         },
         {QStringLiteral("QLabel: reads the glyph “⌕” aloud in “⌕”"),
          QStringLiteral("QPushButton “Funciones de venta”: reads the glyph “▾” aloud in “Funciones de venta  ▾”")}},
        {"a wait without a name",
         [](QDialog& window, QVBoxLayout& column) {
             auto* wait = new QProgressBar(&window);
             wait->setRange(0, 0);
             column.addWidget(wait);
         },
         {QStringLiteral("QProgressBar: nothing to speak")}},
        {"a wait made ahead, hidden until it turns",
         [](QDialog& window, QVBoxLayout& column) {
             auto* wait = new QProgressBar(&window);
             wait->setRange(0, 0);
             // Hidden explicitly, the bar stays hidden when the window is shown. It is still
             // expected to be reported, in words that differ from those for a visible bar, so that
             // a missing name is found before the wait first appears.
             wait->hide();
             column.addWidget(wait);
         },
         {QStringLiteral("QProgressBar: a wait with nothing to speak")}},
        {"a row built from a widget",
         [](QDialog& window, QVBoxLayout& column) {
             auto* list = new QListWidget(&window);
             list->setObjectName(QStringLiteral("zelto-sample-orders"));
             list->setAccessibleName(QStringLiteral("Pedidos"));
             // The item itself gets no text. The words are in the label laid over it, which is
             // what the row shows, while the row as the model knows it has nothing to speak.
             auto* item = new QListWidgetItem(list);
             list->setItemWidget(item, new QLabel(QStringLiteral("K-000001 Pendiente")));
             column.addWidget(list);
         },
         {QStringLiteral("zelto-sample-orders: a row showing “K-000001 Pendiente” is spoken empty")}},
        {"a row that speaks its identifier",
         [](QDialog& window, QVBoxLayout& column) {
             auto* list = new QListWidget(&window);
             list->setObjectName(QStringLiteral("zelto-sample-tables"));
             list->setAccessibleName(QStringLiteral("Mesas"));
             auto* item = new QListWidgetItem(QStringLiteral("Mesa 4"), list);
             // The text of this role is spoken in place of the displayed one, so the row shows
             // “Mesa 4” and is heard as its identifier.
             item->setData(Qt::AccessibleTextRole, QStringLiteral("zelto-sample-table-4"));
             column.addWidget(list);
         },
         {QStringLiteral("zelto-sample-tables: a row speaks its identifier “zelto-sample-table-4”")}},
        {"a cell that is one button, spoken by its cell",
         [](QDialog& window, QVBoxLayout& column) {
             auto* table = new QTableWidget(1, 1, &window);
             table->setObjectName(QStringLiteral("zelto-sample-customers"));
             table->setAccessibleName(QStringLiteral("Clientes"));
             // The item carries the spoken words and the button over it the visible ones. Without
             // the item the cell would have nothing to say, which is the next case.
             auto* spoken = new QTableWidgetItem;
             spoken->setData(Qt::AccessibleTextRole, QStringLiteral("María López"));
             table->setItem(0, 0, spoken);
             table->setCellWidget(0, 0, new QPushButton(QStringLiteral("María López")));
             column.addWidget(table);
         },
         {}},
        {"a cell that is one button, spoken by nothing",
         [](QDialog& window, QVBoxLayout& column) {
             auto* table = new QTableWidget(1, 1, &window);
             table->setObjectName(QStringLiteral("zelto-sample-customers"));
             table->setAccessibleName(QStringLiteral("Clientes"));
             // No item is set at 0, 0, so this one omission gives two lines: one for the row that
             // is spoken empty and one for the button itself, which is told by its object name.
             auto* name = new QPushButton(QStringLiteral("María López"));
             name->setObjectName(QStringLiteral("zelto-sample-open"));
             table->setCellWidget(0, 0, name);
             column.addWidget(table);
         },
         {QStringLiteral("zelto-sample-customers: a row showing “María López” is spoken empty"),
          QStringLiteral("zelto-sample-open: a screen reader cannot reach it")}},
        {"buttons painted in a row",
         [](QDialog& window, QVBoxLayout& column) {
             // A view does not take ownership of its model, so the dialog is made its parent. The
             // model's only cell stays without text.
             auto* model = new QStandardItemModel(1, 1, &window);
             auto* list = new QTableView(&window);
             list->setObjectName(QStringLiteral("zelto-sample-classifications"));
             list->setAccessibleName(QStringLiteral("Clasificaciones"));
             list->setModel(model);
             // Made without a parent because setIndexWidget() hands it to the view. The expected
             // line joins the texts of the label and the button in the row, “Bebidas Editar”, and
             // a second line tells the button.
             auto* row = new QWidget;
             auto* line = new QHBoxLayout(row);
             line->addWidget(new QLabel(QStringLiteral("Bebidas")));
             auto* edit = new QToolButton;
             edit->setObjectName(QStringLiteral("zelto-sample-edit"));
             edit->setText(QStringLiteral("Editar"));
             line->addWidget(edit);
             list->setIndexWidget(model->index(0, 0), row);
             column.addWidget(list);
         },
         {QStringLiteral("zelto-sample-classifications: a row showing “Bebidas Editar” is spoken empty"),
          QStringLiteral("zelto-sample-edit: a screen reader cannot reach it")}},
    };
    for (const SpokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        QDialog window;
        window.setWindowTitle(QStringLiteral("Cobro"));
        auto* column = new QVBoxLayout(&window);
        c.add(window, *column);
        window.show();
        // Joined into one string on both sides, so a line that is extra, lost, changed or out of
        // order fails the case, and a failure prints readable text.
        EXPECT_EQ(AccessibilityCheck::faults(window).join(u'\n').toStdString(), c.faults.join(u'\n').toStdString());
    }
}

// A window says what it is and is announced by its title: an untitled
// dialog, and a window made of a plain widget, which reports itself as a
// panel until it is told to be a window.
TEST(AccessibilityCheckTest, AWindowIsAnnouncedAsOneByItsTitle)
{
    QDialog untitled;
    untitled.show();
    EXPECT_EQ(AccessibilityCheck::faults(untitled).join(u'\n').toStdString(), "QDialog: the window has no title");

    // A widget without a parent is shown as a window, but its accessible role stays that of a
    // plain widget. The title is set so that the role is the one fault left.
    QWidget settings;
    settings.setObjectName(QStringLiteral("zelto-sample-settings"));
    settings.setWindowTitle(QStringLiteral("Ajustes"));
    settings.show();
    EXPECT_EQ(AccessibilityCheck::faults(settings).join(u'\n').toStdString(),
              "zelto-sample-settings: the window reports itself as Client, not as a window");
}

// Each row's "Revisar" must say whose request it opens; the segments of a
// choice name what they show, and may repeat a name found elsewhere.
TEST(AccessibilityCheckTest, TellsButtonsHeardAlike)
{
    QDialog window;
    window.setWindowTitle(QStringLiteral("Autorizaciones de descuento"));
    auto* column = new QVBoxLayout(&window);
    for (const char* requester : {"Ana", "Beto"}) {
        auto* review = new QPushButton(QStringLiteral("Revisar"), &window);
        // The object names differ, which must not count: both buttons are still heard as
        // “Revisar”.
        review->setObjectName(QStringLiteral("zelto-sample-review-") + QString::fromLatin1(requester));
        column->addWidget(review);
    }
    // These two also share one text, but they are checkable and belong to one group, as the
    // segments of a choice do. The single line expected below shows that they are left out.
    auto* group = new QButtonGroup(&window);
    for (int segment = 0; segment < 2; ++segment) {
        auto* scope = new QPushButton(QStringLiteral("Ventas"), &window);
        scope->setCheckable(true);
        group->addButton(scope);
        column->addWidget(scope);
    }
    window.show();
    EXPECT_EQ(AccessibilityCheck::alike(window),
              QStringList{QStringLiteral("2 buttons are heard as “Revisar”: none says what it acts on")});

    // Children are found in the order they were created, so the first two are the “Revisar”
    // buttons and the segments come after them.
    const QList<QPushButton*> reviews = window.findChildren<QPushButton*>();
    // The visible text stays “Revisar” on both. The accessible names are what sets them apart, and
    // each still contains the word shown.
    reviews[0]->setAccessibleName(QStringLiteral("Revisar la solicitud de Ana"));
    reviews[1]->setAccessibleName(QStringLiteral("Revisar la solicitud de Beto"));
    EXPECT_EQ(AccessibilityCheck::alike(window), QStringList());
}

}  // namespace
