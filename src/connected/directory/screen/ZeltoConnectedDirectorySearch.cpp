/*
 * Hands the field's text to the owner's callback. Return and "Buscar" go straight to submit, while
 * the clear button empties the field first and then takes the same path, so the owner receives an
 * empty query.
 */
#include "connected/directory/screen/ZeltoConnectedDirectorySearch.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include "ui/ZeltoAccessibility.h"

ZeltoConnectedDirectorySearch::ZeltoConnectedDirectorySearch(const QString& prompt, const QString& identifier,
                                                             Search search, QWidget* parent)
    : QWidget(parent), m_search(std::move(search))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    auto* box = new QWidget(this);
    box->setFixedHeight(36);
    auto* inner = new QHBoxLayout(box);
    inner->setContentsMargins(11, 0, 11, 0);
    inner->setSpacing(9);
    m_field = new QLineEdit(box);
    m_field->setPlaceholderText(prompt);
    // A search field's words on screen are its prompt.
    ZeltoAccessibility::identify(m_field, identifier, prompt);
    inner->addWidget(m_field, 1);
    m_clear = new QToolButton(box);
    m_clear->setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton));
    m_clear->setAutoRaise(true);
    m_clear->setToolTip(QStringLiteral("Limpiar búsqueda"));
    ZeltoAccessibility::label(m_clear, QStringLiteral("Limpiar búsqueda"));
    // Its room stays reserved, so the field does not move when it appears.
    QSizePolicy keep = m_clear->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_clear->setSizePolicy(keep);
    // The field starts empty and textChanged fires only on a change, so the first hidden state has
    // to be set by hand.
    m_clear->hide();
    inner->addWidget(m_clear);
    row->addWidget(box, 1);

    m_submit = new QPushButton(QStringLiteral("Buscar"), this);
    // Inside a dialog a QPushButton is auto-default, and Return in the field could then click it
    // as well as emit returnPressed, searching twice.
    m_submit->setAutoDefault(false);
    row->addWidget(m_submit);

    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) { m_clear->setVisible(!text.isEmpty()); });
    connect(m_field, &QLineEdit::returnPressed, this, &ZeltoConnectedDirectorySearch::submit);
    connect(m_submit, &QPushButton::clicked, this, &ZeltoConnectedDirectorySearch::submit);
    connect(m_clear, &QToolButton::clicked, this, [this] {
        // Clearing must come before submit, which reads the field: the other way round the old
        // words would be searched again.
        m_field->clear();
        m_field->setFocus();
        submit();
    });
}

void ZeltoConnectedDirectorySearch::submit()
{
    // "  pan " is handed over as "pan", and a field holding only spaces as an empty query.
    m_search(m_field->text().trimmed());
}
