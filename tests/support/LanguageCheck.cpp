/*
 * Reads the texts a window shows and reports those left in English or naming keys in another
 * keyboard's way. english() walks the window and its descendants, picks the text by the kind of
 * widget, and looks its words up in one of two fixed sets: a broad one for the interface's own
 * texts and a narrow one of dates for the cells of lists. foreignKeyNames() makes a similar walk
 * with a pattern in place of the sets. Both return one sentence per finding, without repeats, and
 * an empty list when nothing was found.
 */
#include "support/LanguageCheck.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTreeView>

namespace {

// Words of Qt's dialogs in English that Spanish never writes (no "no",
// "color" or "final", which it does).
const QSet<QString>& englishWords()
{
    // Entries must be single words in lower case, letters only, because holdsAny() cuts and lowers
    // the text before it looks here. "Double-sided", for one, is found through "double" and
    // "sided".
    static const QSet<QString> words{
        QStringLiteral("cancel"),      QStringLiteral("open"),        QStringLiteral("save"),
        QStringLiteral("close"),       QStringLiteral("print"),       QStringLiteral("printer"),
        QStringLiteral("options"),     QStringLiteral("properties"),  QStringLiteral("copies"),
        QStringLiteral("page"),        QStringLiteral("pages"),       QStringLiteral("paper"),
        QStringLiteral("orientation"), QStringLiteral("portrait"),    QStringLiteral("landscape"),
        QStringLiteral("margins"),     QStringLiteral("preview"),     QStringLiteral("collate"),
        QStringLiteral("reverse"),     QStringLiteral("duplex"),      QStringLiteral("apply"),
        QStringLiteral("look"),        QStringLiteral("file"),        QStringLiteral("files"),
        QStringLiteral("name"),        QStringLiteral("size"),        QStringLiteral("type"),
        QStringLiteral("date"),        QStringLiteral("modified"),    QStringLiteral("back"),
        QStringLiteral("forward"),     QStringLiteral("parent"),      QStringLiteral("directory"),
        QStringLiteral("folder"),      QStringLiteral("create"),      QStringLiteral("new"),
        QStringLiteral("detail"),      QStringLiteral("view"),        QStringLiteral("location"),
        QStringLiteral("output"),      QStringLiteral("setup"),       QStringLiteral("help"),
        QStringLiteral("range"),       QStringLiteral("all"),         QStringLiteral("current"),
        QStringLiteral("selection"),   QStringLiteral("from"),        QStringLiteral("of"),
        QStringLiteral("the"),         QStringLiteral("yes"),         QStringLiteral("ok"),
        QStringLiteral("and"),         QStringLiteral("to"),          QStringLiteral("left"),
        QStringLiteral("right"),       QStringLiteral("top"),         QStringLiteral("bottom"),
        QStringLiteral("width"),       QStringLiteral("height"),      QStringLiteral("units"),
        QStringLiteral("source"),      QStringLiteral("sheet"),       QStringLiteral("side"),
        QStringLiteral("quality"),     QStringLiteral("advanced"),    QStringLiteral("recent"),
        QStringLiteral("places"),      QStringLiteral("computer"),    QStringLiteral("choose"),
        QStringLiteral("discard"),     QStringLiteral("retry"),       QStringLiteral("ignore"),
        QStringLiteral("abort"),       QStringLiteral("reset"),       QStringLiteral("defaults"),
        QStringLiteral("restore"),     QStringLiteral("show"),        QStringLiteral("hidden"),
        QStringLiteral("delete"),      QStringLiteral("rename"),      QStringLiteral("details"),
        QStringLiteral("printing"),    QStringLiteral("double"),      QStringLiteral("sided"),
        QStringLiteral("off"),         QStringLiteral("binding"),     QStringLiteral("please"),
        QStringLiteral("fix"),         QStringLiteral("conflicts"),   QStringLiteral("some"),
    };
    return words;
}

// The months and days a date written in English names and Spanish does
// not ("Dec", not "dic"): what a list's cells are looked at for, since its
// other words are the records' own.
const QSet<QString>& englishDates()
{
    // Adding "jun" or "oct" would flag correct Spanish dates too, since both languages shorten
    // those months the same way.
    static const QSet<QString> words{
        QStringLiteral("jan"),    QStringLiteral("feb"),    QStringLiteral("apr"),      QStringLiteral("aug"),
        QStringLiteral("dec"),    QStringLiteral("mon"),    QStringLiteral("tue"),      QStringLiteral("wed"),
        QStringLiteral("thu"),    QStringLiteral("fri"),    QStringLiteral("sat"),      QStringLiteral("sun"),
        QStringLiteral("january"), QStringLiteral("february"), QStringLiteral("april"), QStringLiteral("august"),
        QStringLiteral("december"), QStringLiteral("monday"), QStringLiteral("today"),  QStringLiteral("yesterday"),
    };
    return words;
}

// Whole words are compared, so "Archivo nuevo" does not match "new", and "Save as..." matches
// through "save".
bool holdsAny(const QString& text, const QSet<QString>& words)
{
    // Cuts at whatever is not a letter of some alphabet. Accented letters stay inside their word:
    // "página" is one word and not "p" and "gina".
    static const QRegularExpression nonLetters(QStringLiteral("[^\\p{L}]+"));
    QString plain = text;
    // The mark of a keyboard mnemonic goes before the cut; otherwise "Ca&ncel" would fall into
    // "Ca" and "ncel" and pass unnoticed.
    plain.remove(QLatin1Char('&'));
    for (const QString& word : plain.split(nonLetters, Qt::SkipEmptyParts))
        if (words.contains(word.toLower()))
            return true;
    return false;
}

bool soundsEnglish(const QString& text)
{
    return holdsAny(text, englishWords());
}

// Findings need something to point at, so a widget without an object name goes by its class.
QString nameOf(const QWidget& widget)
{
    return widget.objectName().isEmpty() ? QString::fromLatin1(widget.metaObject()->className()) : widget.objectName();
}

}  // namespace

namespace LanguageCheck {

QStringList english(const QWidget& window, bool hiddenToo)
{
    QStringList found;
    const auto look = [&](const QWidget& widget, const QString& text) {
        if (soundsEnglish(text))
            found << QStringLiteral("%1 reads \"%2\" in English").arg(nameOf(widget), text.simplified());
    };
    look(window, window.windowTitle());
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        // Visibility is asked relative to the window, so the check also works on a window that has
        // not been shown yet. With hiddenToo, widgets on closed pages or behind a condition are
        // read as well.
        if (!hiddenToo && !widget->isVisibleTo(&window))
            continue;
        // A widget gives one text here, by the first type that fits. For an entry field that is
        // the placeholder, as its contents are the user's and may be in any language.
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            look(*label, label->text());
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            look(*button, button->text());
        else if (const auto* group = qobject_cast<const QGroupBox*>(widget))
            look(*group, group->title());
        else if (const auto* line = qobject_cast<const QLineEdit*>(widget))
            look(*line, line->placeholderText());
        // Tab bars, pickers and lists hold many texts, so they are read item by item, apart from
        // the chain above.
        if (const auto* tabs = qobject_cast<const QTabBar*>(widget))
            for (int index = 0; index < tabs->count(); ++index)
                look(*tabs, tabs->tabText(index));
        // The file dialog's folder picker holds the folders' own names.
        if (const auto* picker = qobject_cast<const QComboBox*>(widget);
            picker && picker->objectName() != QLatin1String("lookInCombo"))
            for (int index = 0; index < picker->count(); ++index)
                look(*picker, picker->itemText(index));
        // A header is itself an item view in Qt; it is left out here and its titles are read below
        // against the broad set.
        if (const auto* view = qobject_cast<const QAbstractItemView*>(widget);
            view && view->model() && !qobject_cast<const QHeaderView*>(view)) {
            const QAbstractItemModel& model = *view->model();
            constexpr int kRowsRead = 100;
            // Reads the rows directly under the view's root, at most 100 of them, which bounds the
            // time on a long list; deeper levels of a tree are not entered.
            for (int row = 0; row < std::min(model.rowCount(view->rootIndex()), kRowsRead); ++row)
                for (int column = 0; column < model.columnCount(view->rootIndex()); ++column) {
                    const QString cell = model.index(row, column, view->rootIndex()).data().toString();
                    // A cell "5 Dec 2024" is reported through "dec", while a record called "Open"
                    // passes, since that word is not in the set of dates.
                    if (holdsAny(cell, englishDates()))
                        found << QStringLiteral("%1 reads \"%2\" in English").arg(nameOf(*view), cell.simplified());
                }
        }
        if (const auto* header = qobject_cast<const QHeaderView*>(widget); header && header->model())
            for (int section = 0; section < header->count(); ++section)
                if (!header->isSectionHidden(section))
                    look(*header, header->model()->headerData(section, header->orientation()).toString());
    }
    // Many cells can show the same date, and each would otherwise repeat the same sentence.
    found.removeDuplicates();
    return found;
}

QStringList foreignKeyNames(const QWidget& window)
{
    // Ctrl, Alt, Shift and Cmd count when a plus sign follows, as in "Ctrl+P". Shift also counts
    // alone, as do the two Mac symbols and the word "Retorno"; "Ctrl" without a plus sign passes.
    static const QRegularExpression foreign(
        QStringLiteral("\\b(Ctrl|Alt|Shift|Cmd)\\+|\\bShift\\b|⌘|⇧|\\bRetorno\\b"));
    QStringList found;
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    // findChildren() gives only descendants, so the window is put in front by hand for its own
    // tooltip and accessible texts. The cast is there because the list holds plain pointers;
    // nothing is changed through it.
    widgets.prepend(const_cast<QWidget*>(&window));
    for (const QWidget* widget : widgets) {
        // A window not yet shown counts as hidden even to itself, so it is exempt from the test
        // that skips hidden widgets.
        if (!widget->isVisibleTo(&window) && widget != &window)
            continue;
        // These texts are spoken or shown on hover, so a wrong key name in them does not appear in
        // a look at the window.
        QStringList texts{widget->toolTip(), widget->accessibleName(), widget->accessibleDescription()};
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            texts << label->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            texts << button->text();
        for (const QString& text : texts)
            if (foreign.match(text).hasMatch())
                found << QStringLiteral("%1 names keys as another keyboard does: “%2”").arg(nameOf(*widget), text.simplified());
    }
    found.removeDuplicates();
    return found;
}

}  // namespace LanguageCheck
