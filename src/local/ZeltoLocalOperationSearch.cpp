/*
 * Builds a one-row search box: a decorative icon, a frameless text field and a clear button.
 * Typing, clearing and setQuery() all end in the field's textChanged signal, whose single handler
 * refreshes the clear button and then emits queryChanged(). The field's text is the one copy of
 * the query here, so query() reads it back from there.
 */
#include "local/ZeltoLocalOperationSearch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>

#include "ui/ZeltoAccessibility.h"

ZeltoLocalOperationSearch::ZeltoLocalOperationSearch(const QString& query, const QString& prompt,
                                                     const QString& identifier, QWidget* parent)
    : QWidget(parent), m_field(new QLineEdit(this)), m_clear(new QToolButton(this))
{
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    setObjectName(identifier + QStringLiteral("-row"));
    // The rule selects by object name, so the fill and rounded corners stay on the row and do not
    // cascade to its children.
    setStyleSheet(QStringLiteral("#%1 { background: rgba(128, 128, 128, 0.1); border-radius: 9px; }")
                      .arg(objectName()));
    setFixedHeight(36);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(11, 0, 11, 0);
    row->setSpacing(9);

    auto* glass = new QLabel(this);
    glass->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(14, 14));
    ZeltoAccessibility::hide(glass);
    glass->setFocusPolicy(Qt::NoFocus);
    row->addWidget(glass);

    m_field->setFrame(false);
    m_field->setPlaceholderText(prompt);
    // Set before the signal is connected, so the initial query is not announced through
    // queryChanged().
    m_field->setText(query);
    m_field->setStyleSheet(QStringLiteral("background: transparent;"));
    // A search field's words on screen are its prompt.
    ZeltoAccessibility::identify(m_field, identifier, prompt);
    row->addWidget(m_field, 1);

    m_clear->setAutoRaise(true);
    m_clear->setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton));
    m_clear->setToolTip(QStringLiteral("Limpiar búsqueda"));
    m_clear->setAccessibleName(QStringLiteral("Limpiar búsqueda"));
    m_clear->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_clear);

    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        updateClearButton();
        Q_EMIT queryChanged(text);
    });
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_field->clear();
        m_field->setFocus(Qt::OtherFocusReason);
    });
    // Only a shown field takes the shortcut, so the hidden panes of the
    // window never steal it.
    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] { m_field->setFocus(Qt::ShortcutFocusReason); });

    // The initial text reached no handler, so the button's first state is set here.
    updateClearButton();
}

QString ZeltoLocalOperationSearch::query() const
{
    return m_field->text();
}

void ZeltoLocalOperationSearch::setQuery(const QString& query)
{
    // Setting equal text would still move the cursor to the end and drop the undo history.
    if (query != m_field->text())
        m_field->setText(query);
}

void ZeltoLocalOperationSearch::updateClearButton()
{
    m_clear->setVisible(!m_field->text().isEmpty());
}
