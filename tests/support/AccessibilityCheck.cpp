#include "support/AccessibilityCheck.h"

#include <map>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QButtonGroup>
#include <QColorDialog>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMetaEnum>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSet>
#include <QTextDocumentFragment>
#include <QToolButton>

#include "support/SpokenNames.h"

namespace {

// A glyph drawn as an ornament, which a screen reader would read out by its
// Unicode name: the symbols (a chevron ▾, a check ✓, a warning ⚠, shapes)
// and an icon font's private characters anywhere; the arrows, the angle
// quotes used as chevrons and the midline ellipsis of a "more" button when
// they open or close the text (between words, "Ajustes › Catálogo", they
// are the text's own). The degree and the legal marks are words.
bool ornamentSymbol(char32_t code)
{
    switch (QChar::category(code)) {
    case QChar::Symbol_Other:
        return code != 0x00B0 && code != 0x00A9 && code != 0x00AE && code != 0x2122;
    case QChar::Other_PrivateUse:
        return true;
    default:
        return false;
    }
}

bool ornamentPointer(char32_t code)
{
    return (code >= 0x2190 && code <= 0x21FF) || code == 0x2039 || code == 0x203A || code == 0x22EF;
}

// The first ornament glyph of `text`, empty when it has none.
QString ornamentIn(const QString& text)
{
    const QList<uint> codes = text.trimmed().toUcs4();
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const bool edge = i == 0 || i == codes.size() - 1;
        if (ornamentSymbol(codes[i]) || (edge && ornamentPointer(codes[i])))
            return QString::fromUcs4(reinterpret_cast<const char32_t*>(&codes[i]), 1);
    }
    return {};
}

QString withoutOrnaments(const QString& text)
{
    QString kept;
    for (const uint code : text.toUcs4())
        if (!ornamentSymbol(code) && !ornamentPointer(code))
            kept += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
    return kept;
}

// "&Guardar" shows "Guardar"; "&&" shows one "&".
QString withoutMnemonicMark(QString text)
{
    static const QRegularExpression mark(QStringLiteral("&(.)"));
    return text.replace(mark, QStringLiteral("\\1"));
}

QStringList wordsOf(const QString& text)
{
    static const QRegularExpression apart(QStringLiteral("[^\\w]+"), QRegularExpression::UseUnicodePropertiesOption);
    return text.toLower().split(apart, Qt::SkipEmptyParts);
}

// Whether `name` says every word of `shown`. A word is found inside a longer
// one, so a label that elides its text ("Papelería Centr…") is said by the
// whole name.
bool saysWords(const QString& name, const QString& shown)
{
    const QString said = name.toLower();
    for (const QString& word : wordsOf(shown))
        if (!said.contains(word))
            return false;
    return true;
}

bool looksLikeIdentifier(const QString& name, const QObject* object)
{
    static const QRegularExpression identifier(QStringLiteral("^[a-z0-9]+([-_.][a-z0-9]+)+$"));
    if (name.startsWith(QLatin1String("zelto-"), Qt::CaseInsensitive))
        return true;
    return object && name == object->objectName() && identifier.match(name).hasMatch();
}

// A widget by its object name, else by its kind, its words and the nearest
// named widget that holds it.
QString whoIsIt(const QWidget& widget)
{
    if (!widget.objectName().isEmpty())
        return widget.objectName();
    const QString kind = QString::fromLatin1(widget.metaObject()->className());
    const QString shown = AccessibilityCheck::shownWords(widget);
    QString who = shown.isEmpty() ? kind : QStringLiteral("%1 “%2”").arg(kind, shown);
    for (const QWidget* up = widget.parentWidget(); up; up = up->isWindow() ? nullptr : up->parentWidget())
        if (!up->objectName().isEmpty() && !up->objectName().startsWith(QLatin1String("qt_")))
            return who + QStringLiteral(" in ") + up->objectName();
    return who;
}

// A control a person works with, a wait included.
bool isControlToName(const QWidget& widget)
{
    return SpokenNames::isControl(widget) || qobject_cast<const QProgressBar*>(&widget);
}

// A part of a composite control that Qt names and reaches through its
// owner, or a table's corner button, which selects all and is left out.
bool partOfComposite(const QWidget& widget)
{
    return SpokenNames::insideComposite(widget) || widget.inherits("QTableCornerButton");
}

// Left out of what a screen reader reads on purpose (a decoration, a pane
// kept in place while another section shows): reported invisible while it
// is shown, it and all it holds.
bool hiddenFromReaders(const QWidget& widget)
{
    for (const QWidget* up = &widget; up; up = up->isWindow() ? nullptr : up->parentWidget()) {
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(up));
        if (spoken && up->isVisible() && spoken->state().invisible)
            return true;
    }
    return false;
}

// Hidden from assistive technology by the program (whatever its parents
// show), which leaves it without a role.
bool unnamedOnPurpose(QWidget& widget)
{
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(&widget);
    return !spoken || spoken->role() == QAccessible::NoRole;
}

// Qt's own dialogs: their controls are named by Qt, in its translation.
bool qtsOwnDialog(const QWidget& window)
{
    return qobject_cast<const QFileDialog*>(&window) || qobject_cast<const QColorDialog*>(&window)
        || window.inherits("QPrintDialog") || window.inherits("QPageSetupDialog");
}

QString roleName(QAccessible::Role role)
{
    const char* key = QMetaEnum::fromType<QAccessible::Role>().valueToKey(role);
    return key ? QString::fromLatin1(key) : QString::number(int(role));
}

class TreeWalk {
public:
    explicit TreeWalk(const QWidget& window) : m_window(window) {}

    QStringList faults()
    {
        auto& window = const_cast<QWidget&>(m_window);
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
        if (!root)
            return {whoIsIt(m_window) + QStringLiteral(": no accessible object")};
        checkWindow(*root);
        if (qtsOwnDialog(m_window))
            return m_found;
        visit(root, 0);
        QList<QWidget*> widgets = window.findChildren<QWidget*>();
        widgets.prepend(&window);
        for (QWidget* widget : widgets)
            if (widget->isVisible() && widget->window() == &m_window && isControlToName(*widget)
                && !partOfComposite(*widget) && !m_reached.contains(widget) && !hiddenFromReaders(*widget))
                m_found << whoIsIt(*widget) + QStringLiteral(": a screen reader cannot reach it");
        // A wait shows only while it lasts, often too briefly to be looked
        // at: one made ahead and hidden until then is named ahead too.
        for (QProgressBar* wait : window.findChildren<QProgressBar*>())
            if (!wait->isVisible() && wait->window() == &m_window && !unnamedOnPurpose(*wait)
                && SpokenNames::of(*wait).isEmpty())
                m_found << whoIsIt(*wait) + QStringLiteral(": a wait with nothing to speak");
        return m_found;
    }

private:
    void checkWindow(QAccessibleInterface& root)
    {
        const QAccessible::Role role = root.role();
        if (qobject_cast<const QMenu*>(&m_window))
            return;
        if (role != QAccessible::Window && role != QAccessible::Dialog && role != QAccessible::AlertMessage)
            m_found << QStringLiteral("%1: the window reports itself as %2, not as a window")
                           .arg(whoIsIt(m_window), roleName(role));
        if (m_window.windowTitle().trimmed().isEmpty())
            m_found << whoIsIt(m_window) + QStringLiteral(": the window has no title");
    }

    void checkName(const QString& who, const QString& name, const QObject* object)
    {
        if (looksLikeIdentifier(name, object))
            m_found << QStringLiteral("%1: speaks its identifier “%2”").arg(who, name);
        const QString glyph = ornamentIn(name);
        if (!glyph.isEmpty())
            m_found << QStringLiteral("%1: reads the glyph “%2” aloud in “%3”").arg(who, glyph, name);
    }

    void visit(QAccessibleInterface* node, int depth)
    {
        if (!node || !node->isValid() || depth > 64 || node->state().invisible)
            return;
        QObject* object = node->object();
        auto* widget = object && object->isWidgetType() ? static_cast<QWidget*>(object) : nullptr;
        if (widget && (widget->window() != &m_window || !widget->isVisible()))
            return;
        if (object) {
            if (m_reached.contains(object) && object != &m_window)
                return;
            m_reached.insert(object);
        }
        const QString name = node->text(QAccessible::Name).trimmed();
        const QString who = widget ? whoIsIt(*widget) : roleName(node->role()) + QStringLiteral(" “%1”").arg(name);
        checkName(who, name, object);
        if (widget) {
            if (isControlToName(*widget) && !partOfComposite(*widget) && SpokenNames::of(*widget).isEmpty())
                m_found << who + QStringLiteral(": nothing to speak");
            const QString shown = AccessibilityCheck::shownWords(*widget);
            if ((qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLabel*>(widget)) && !saysWords(name, shown))
                m_found << QStringLiteral("%1: speaks “%2”, not the words it shows, “%3”").arg(who, name, shown);
        }
        auto* view = qobject_cast<QAbstractItemView*>(widget);
        if (QAccessibleTableInterface* table = node->tableInterface(); table && view) {
            checkRows(*view, *table);
            return;
        }
        for (int i = 0; i < node->childCount(); ++i)
            visit(node->child(i), depth + 1);
    }

    // The rows a list, a table or a tree shows now: each speaks what it
    // shows. A row's widget is read through its row: its words are the
    // row's, and a cell that is one button is that button to a reader.
    void checkRows(QAbstractItemView& view, QAccessibleTableInterface& table)
    {
        const QRect shownArea(view.viewport()->mapToGlobal(QPoint(0, 0)), view.viewport()->size());
        const QModelIndex top = view.indexAt(QPoint(0, 0));
        const int first = view.inherits("QTreeView") || !top.isValid() ? 0 : top.row();
        const int last = std::min(table.rowCount() - 1, first + 200);
        const QString who = whoIsIt(view);
        QSet<QString> told;
        const auto tell = [&](const QString& kind, const QString& fault) {
            if (!told.contains(kind)) {
                told.insert(kind);
                m_found << fault;
            }
        };
        for (int row = first; row <= last; ++row)
            for (int column = 0; column < table.columnCount(); ++column) {
                QAccessibleInterface* cell = table.cellAt(row, column);
                if (!cell || !cell->isValid() || !shownArea.intersects(cell->rect()))
                    continue;
                const QModelIndex index = view.indexAt(view.viewport()->mapFromGlobal(cell->rect().center()));
                if (!index.isValid())
                    continue;
                const QString name = cell->text(QAccessible::Name).trimmed();
                const QString display = index.data(Qt::DisplayRole).toString().simplified();
                QWidget* placed = view.indexWidget(index);
                QString placedWords;
                if (placed && placed->isVisible()) {
                    QList<QWidget*> parts = placed->findChildren<QWidget*>();
                    parts.prepend(placed);
                    for (const QWidget* part : parts)
                        if (part->isVisible() && !hiddenFromReaders(*part))
                            placedWords += QLatin1Char(' ') + AccessibilityCheck::shownWords(*part);
                    placedWords = placedWords.simplified();
                }
                const QString shown = QString(display + QLatin1Char(' ') + placedWords).simplified();
                if (name.isEmpty() && !shown.isEmpty())
                    tell(QStringLiteral("empty"), QStringLiteral("%1: a row showing “%2” is spoken empty").arg(who, shown));
                if (looksLikeIdentifier(name, nullptr))
                    tell(QStringLiteral("identifier"), QStringLiteral("%1: a row speaks its identifier “%2”").arg(who, name));
                const QString glyph = ornamentIn(name);
                if (!glyph.isEmpty())
                    tell(QStringLiteral("glyph"),
                         QStringLiteral("%1: a row reads the glyph “%2” aloud in “%3”").arg(who, glyph, name));
                if (!name.isEmpty() && !saysWords(name, placedWords))
                    tell(QStringLiteral("words"),
                         QStringLiteral("%1: a row speaks “%2”, not the words it shows, “%3”").arg(who, name, placedWords));
                if (qobject_cast<QAbstractButton*>(placed) && !name.isEmpty() && saysWords(name, placedWords))
                    m_reached.insert(placed);
            }
    }

    const QWidget& m_window;
    QSet<QObject*> m_reached;
    QStringList m_found;
};

}  // namespace

namespace AccessibilityCheck {

QString who(const QWidget& widget)
{
    return whoIsIt(widget);
}

QStringList alike(const QWidget& window)
{
    std::map<QString, int> heard;
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        const bool choice = button->isCheckable() && (button->autoExclusive() || (button->group() && button->group()->exclusive()));
        if (button->isVisible() && button->window() == &window && !choice && !hiddenFromReaders(*button)
            && !partOfComposite(*button))
            if (const QString name = SpokenNames::of(*button); !name.isEmpty())
                ++heard[name];
    }
    QStringList found;
    for (const auto& [name, count] : heard)
        if (count > 1)
            found << QStringLiteral("%1 buttons are heard as “%2”: none says what it acts on").arg(QString::number(count), name);
    return found;
}

QString shownWords(const QWidget& widget)
{
    QString text;
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        const auto* tool = qobject_cast<const QToolButton*>(&widget);
        if (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
            return {};
        text = withoutMnemonicMark(button->text());
    } else if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        if (!label->pixmap().isNull() || label->movie())
            return {};
        text = label->text();
        const bool rich = label->textFormat() == Qt::RichText
                       || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
        if (rich)
            text = QTextDocumentFragment::fromHtml(text).toPlainText();
        if (label->buddy())
            text = withoutMnemonicMark(text);
    }
    return withoutOrnaments(text).simplified();
}

QStringList faults(const QWidget& window)
{
    return TreeWalk(window).faults();
}

QString unspoken(QWidget& control)
{
    if (hiddenFromReaders(control))
        return {};
    const QString name = SpokenNames::of(control);
    if (name.isEmpty())
        return whoIsIt(control) + QStringLiteral(": nothing to speak");
    if (looksLikeIdentifier(name, &control))
        return QStringLiteral("%1: speaks its identifier “%2”").arg(whoIsIt(control), name);
    return {};
}

}  // namespace AccessibilityCheck
