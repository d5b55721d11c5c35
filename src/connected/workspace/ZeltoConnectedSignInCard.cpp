#include "connected/workspace/ZeltoConnectedSignInCard.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "connected/session/ZeltoConnectedAccount.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoProgressRing.h"
#include "ui/ZeltoCenteredState.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoStartupView.h"
#include "ui/ZeltoTypography.h"
#include "ui/ZeltoWordmark.h"

namespace {

constexpr int kMaximumCardWidth = 432;

QLabel* secondaryText(const QString& text)
{
    QLabel* label = ZeltoOperationWidgets::secondary(text);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

ZeltoConnectedSignInCard::ZeltoConnectedSignInCard(ZeltoConnectedAccount& account, std::function<void()> restore,
                                                   QWidget* alternatives, QWidget* parent)
    : QWidget(parent), m_account(account)
{
    m_card = new QWidget;
    m_card->setObjectName(QStringLiteral("zelto-connected-card"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_card->setMaximumWidth(kMaximumCardWidth);
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(30, 32, 30, 32);
    column->setSpacing(24);

    auto* header = new QVBoxLayout;
    header->setSpacing(13);
    header->addWidget(new ZeltoWordmark(QSize(112, 34)), 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Cuenta conectada"));
    title->setObjectName(QStringLiteral("zelto-connected-title"));
    title->setAccessibleName(title->text());
    title->setFont(ZeltoTypography::zelto(ZeltoTextStyle::largeTitle, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    header->addWidget(title);
    column->addLayout(header);

    auto* content = new QVBoxLayout;
    content->setSpacing(12);

    // Not started: the invitation and the one way in.
    m_invitation = new QWidget;
    auto* invitation = new QVBoxLayout(m_invitation);
    invitation->setContentsMargins(0, 0, 0, 0);
    invitation->setSpacing(12);
    invitation->addWidget(secondaryText(
        QStringLiteral("Inicia sesión en el navegador oficial de Quembino para abrir tu empresa en Zelto.")));
    m_restore = new QPushButton(QStringLiteral("Recuperar sesión"));
    m_restore->setObjectName(QStringLiteral("zelto-connected-restore"));
    ZeltoRegisterStyle::makeProminent(m_restore);
    connect(m_restore, &QPushButton::clicked, this, [restore] { restore(); });
    invitation->addWidget(m_restore, 0, Qt::AlignHCenter);
    m_signIn = new QPushButton(QStringLiteral("Continuar en el navegador"));
    ZeltoAccessibility::identify(m_signIn, QStringLiteral("zelto-connected-sign-in"));
    ZeltoRegisterStyle::makeProminent(m_signIn);
    connect(m_signIn, &QPushButton::clicked, this, [this] { m_account.signIn(); });
    invitation->addWidget(m_signIn, 0, Qt::AlignHCenter);
    content->addWidget(m_invitation);

    // Started, no code yet.
    m_progress = new QWidget;
    auto* progress = new QVBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(12);
    auto* ring = new ZeltoProgressRing;
    ring->setObjectName(QStringLiteral("zelto-connected-sign-in-ring"));
    progress->addWidget(ring, 0, Qt::AlignHCenter);
    auto* preparing = new QLabel(QStringLiteral("Preparando el acceso…"));
    preparing->setFont(ZeltoTypography::zelto(ZeltoTextStyle::callout, QFont::Medium));
    preparing->setForegroundRole(QPalette::PlaceholderText);
    preparing->setAlignment(Qt::AlignCenter);
    progress->addWidget(preparing);
    // One element for assistive technology.
    m_progress->setAccessibleName(preparing->text());
    content->addWidget(m_progress);

    // The service waits for the person's approval in the browser.
    m_challenge = new QWidget;
    auto* challenge = new QVBoxLayout(m_challenge);
    challenge->setContentsMargins(0, 0, 0, 0);
    challenge->setSpacing(12);
    challenge->addWidget(
        secondaryText(QStringLiteral("Compara este código con el que aparece en el navegador y autoriza el acceso.")));
    m_code = new QLabel;
    m_code->setObjectName(QStringLiteral("zelto-connected-code"));
    m_code->setFont(ZeltoTypography::zelto(ZeltoTextStyle::title2, QFont::DemiBold));
    m_code->setAlignment(Qt::AlignCenter);
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    challenge->addWidget(m_code);
    auto* challengeButtons = new QHBoxLayout;
    challengeButtons->addStretch(1);
    auto* reopen = new QPushButton(QStringLiteral("Volver al navegador"));
    reopen->setObjectName(QStringLiteral("zelto-connected-reopen"));
    connect(reopen, &QPushButton::clicked, this, [this] { m_account.reopenBrowser(); });
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"));
    cancel->setObjectName(QStringLiteral("zelto-connected-cancel"));
    connect(cancel, &QPushButton::clicked, this, [this] { m_account.cancelSignIn(); });
    challengeButtons->addWidget(reopen);
    challengeButtons->addWidget(cancel);
    challengeButtons->addStretch(1);
    challenge->addLayout(challengeButtons);
    content->addWidget(m_challenge);
    column->addLayout(content);

    m_failure = new QLabel;
    m_failure->setObjectName(QStringLiteral("zelto-connected-error"));
    m_failure->setWordWrap(true);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setTextFormat(Qt::PlainText);
    column->addWidget(m_failure);

    column->addWidget(alternatives);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(zeltoCenteredState(m_card));

    connect(&m_account, &ZeltoConnectedAccount::changed, this, &ZeltoConnectedSignInCard::refresh);
    restyle();
    refresh();
}

void ZeltoConnectedSignInCard::refresh()
{
    const auto& state = m_account.state();
    const bool challenged = state.challenge.has_value();
    m_challenge->setVisible(challenged);
    m_progress->setVisible(!challenged && state.tryingBrowser);
    m_invitation->setVisible(!challenged && !state.tryingBrowser);
    // A second browser sign-in is never offered over a saved session.
    m_restore->setVisible(state.hasSavedSession);
    m_signIn->setVisible(!state.hasSavedSession);
    m_restore->setEnabled(!m_account.isBusy());
    m_signIn->setEnabled(!m_account.isBusy());
    if (challenged) {
        m_code->setText(state.challenge->userCode);
        m_code->setAccessibleName(state.challenge->userCode);
    }
    m_failure->setText(state.failure.value_or(QString()));
    m_failure->setAccessibleName(m_failure->text());
    m_failure->setVisible(state.failure.has_value());
}

void ZeltoConnectedSignInCard::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void ZeltoConnectedSignInCard::restyle()
{
    const bool dark = ZeltoRegisterStyle::isDark(this);
    m_card->setStyleSheet(
        QStringLiteral("QWidget#zelto-connected-card { background: %1; border: 1px solid %2; border-radius: 24px; }")
            .arg(ZeltoRegisterStyle::css(ZeltoRegisterStyle::cardFill(dark)),
                 ZeltoRegisterStyle::css(ZeltoRegisterStyle::border(dark))));
    m_failure->setStyleSheet(QStringLiteral("color: %1;").arg(ZeltoRegisterStyle::css(QColor(0xd7, 0x26, 0x1e))));
}

void ZeltoConnectedSignInCard::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(rect(), ZeltoStartupView::windowBackground(ZeltoRegisterStyle::isDark(this)));
    QWidget::paintEvent(event);
}
