/*
 * Draws the sign-in card and keeps it in step with the account. The constructor builds the groups
 * of widgets once; refresh() then shows at most one of invitation, progress and challenge, at the
 * end of construction and on each change the account signals. The buttons alter no widget
 * themselves: they call the account or the given restore function, or copy the address. Colours
 * are handled apart in restyle(), and the room kept for the failure sentence is measured again
 * after a refresh or a resize.
 */
#include "connected/workspace/ZeltoConnectedSignInCard.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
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
constexpr int kCardPadding = 30;

// Said under the account's own sentence when the browser would not open,
// so that the person turns to the address and code already on the card.
const QString kElsewhere = QStringLiteral("Abre el enlace de arriba en tu teléfono u otro equipo y compara el código.");

// The account's state carries a failure as plain text, so refresh() recognises the browser's by
// comparing it with this sentence. Building it from the error type keeps the two equal when the
// wording changes.
QString browserFailure()
{
    return ZeltoConnectedAuthError(ZeltoConnectedAuthError::Case::browser).description();
}

// Used both for showing the failure and for measuring its room, so that the space reserved fits
// the text that appears.
QString browserFailureShown()
{
    return browserFailure() + QLatin1Char('\n') + kElsewhere;
}

// As wide as the card may be, so that the address takes few lines; a
// narrow window still narrows it.
class CardFrame final : public QWidget {
public:
    QSize sizeHint() const override { return {kMaximumCardWidth, QWidget::sizeHint().height()}; }
};

QLabel* secondaryText(const QString& text)
{
    QLabel* label = ZeltoOperationWidgets::secondary(text);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

// The account is used for the card's whole life and must outlive it. The restore function is
// called without a test, so it must not be empty. The alternatives widget is placed in the card's
// layout, which makes the card its parent and owner.
ZeltoConnectedSignInCard::ZeltoConnectedSignInCard(ZeltoConnectedAccount& account, std::function<void()> restore,
                                                   QWidget* alternatives, QWidget* parent)
    : QWidget(parent), m_account(account)
{
    m_card = new CardFrame;
    m_card->setObjectName(QStringLiteral("zelto-connected-card"));
    // A subclass of QWidget does not draw a style sheet's background without this attribute. The
    // object name above is the one restyle() selects by, so the two must change together.
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_card->setMaximumWidth(kMaximumCardWidth);
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(kCardPadding, 32, kCardPadding, 32);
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
    // A register without a desktop browser still signs in: the same page
    // opens on a phone, which shows the same code to compare.
    challenge->addWidget(secondaryText(QStringLiteral("También puedes abrir este enlace en tu teléfono:")));
    // Whole, on as many lines as it takes: an address cut short could not
    // be read off the screen.
    m_address = ZeltoOperationWidgets::growingTextBox(1, 3);
    ZeltoAccessibility::identify(m_address, QStringLiteral("zelto-connected-address"), QStringLiteral("Enlace de acceso"));
    m_address->setReadOnly(true);
    // An address has no spaces to break at, so wrapping by words could leave it running past the
    // edge; with the scroll bars off that part would be out of reach.
    m_address->setWordWrapMode(QTextOption::WrapAnywhere);
    m_address->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_address->setFont(ZeltoTypography::zelto(ZeltoTextStyle::callout, QFont::Normal));
    challenge->addWidget(m_address);
    auto* challengeButtons = new QHBoxLayout;
    challengeButtons->addStretch(1);
    auto* copy = new QPushButton(QStringLiteral("Copiar enlace"));
    copy->setObjectName(QStringLiteral("zelto-connected-copy-link"));
    connect(copy, &QPushButton::clicked, this, [this] {
        // The address is read from the account at the click, in the same encoded form the card
        // shows. When there is none, the clipboard keeps what it had.
        if (const auto address = m_account.signInAddress())
            QGuiApplication::clipboard()->setText(address->toString(QUrl::FullyEncoded));
    });
    challengeButtons->addWidget(copy);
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
    // The sentence comes from the account's state, so it is shown letter for letter and never read
    // as rich text.
    m_failure->setTextFormat(Qt::PlainText);
    // The line keeps its place while empty, so that nothing under it moves
    // when a sentence appears.
    QSizePolicy failurePolicy = m_failure->sizePolicy();
    failurePolicy.setRetainSizeWhenHidden(true);
    m_failure->setSizePolicy(failurePolicy);
    column->addWidget(m_failure);

    column->addWidget(alternatives);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(zeltoCenteredState(m_card));

    connect(&m_account, &ZeltoConnectedAccount::changed, this, &ZeltoConnectedSignInCard::refresh);
    restyle();
    // The signal tells of later changes only; this call shows the state the account is already in.
    refresh();
}

void ZeltoConnectedSignInCard::refresh()
{
    const auto& state = m_account.state();
    // Without a service there is no way in: only the reason and the ways out.
    const bool refused = state.serviceRefusal.has_value();
    const bool challenged = state.challenge.has_value();
    // A refusal hides all three groups, and a code outranks the progress ring. While the browser
    // is being tried without a code only the ring shows; when the code arrives the challenge
    // replaces it, even if tryingBrowser is still true.
    m_challenge->setVisible(challenged && !refused);
    m_progress->setVisible(!challenged && state.tryingBrowser && !refused);
    m_invitation->setVisible(!challenged && !state.tryingBrowser && !refused);
    // A second browser sign-in is never offered over a saved session.
    m_restore->setVisible(state.hasSavedSession);
    // One of the two buttons is always hidden in favour of the other. Both sit inside the
    // invitation, so they disappear with it whatever is set here.
    m_signIn->setVisible(!state.hasSavedSession);
    m_restore->setEnabled(!m_account.isBusy());
    m_signIn->setEnabled(!m_account.isBusy());
    if (challenged) {
        m_code->setText(state.challenge->userCode);
        m_code->setAccessibleName(state.challenge->userCode);
        const QString address = m_account.signInAddress().value_or(QUrl()).toString(QUrl::FullyEncoded);
        // Setting the text again would drop the person's selection and cursor, and refresh() runs
        // on any change of the account, not only on a new address.
        if (m_address->toPlainText() != address)
            m_address->setPlainText(address);
    } else {
        // No address of an ended sign-in stays behind in the hidden box.
        m_address->clear();
    }
    // A refusal takes the place of any other failure, since nothing on the card can be tried while
    // it lasts.
    QString failure = refused ? *state.serviceRefusal : state.failure.value_or(QString());
    // The added sentence points to the link above it, so it is only used while the challenge holds
    // one.
    if (challenged && failure == browserFailure())
        failure = browserFailureShown();
    m_failure->setText(failure);
    m_failure->setAccessibleName(failure);
    m_failure->setVisible(refused || state.failure.has_value());
    // Comes last because the measuring depends on whether the challenge is shown, which was
    // settled above.
    reserveFailureSpace();
}

void ZeltoConnectedSignInCard::reserveFailureSpace()
{
    // Two lines for any sentence; while the code is shown, room for the
    // longest one it can bring, the browser's.
    const QFontMetrics metrics = m_failure->fontMetrics();
    int height = 2 * metrics.lineSpacing();
    // Asks whether the challenge would show within this card, not whether it is on screen.
    // isVisible() would be false during construction, before the window appears, and the larger
    // room would not be reserved.
    if (m_challenge->isVisibleTo(this)) {
        // A label without a width yet is measured as if the card were at its widest: 432 less
        // twice 30 leaves 372 pixels for text.
        const int width = m_failure->width() > 0 ? m_failure->width() : kMaximumCardWidth - 2 * kCardPadding;
        // The height of 10000 is only a bound too large to matter; the wrapped text decides the
        // result.
        const QRect needed = metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap | Qt::AlignCenter,
                                                  browserFailureShown());
        // With a line spacing of 18 the base is 36 pixels. If the browser's sentence wraps to four
        // lines, about 72 are needed and the larger number wins.
        height = std::max(height, needed.height());
    }
    m_failure->setMinimumHeight(height);
}

void ZeltoConnectedSignInCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A narrower card breaks the sentence into more lines, so the room is measured again for the
    // new width.
    reserveFailureSpace();
}

void ZeltoConnectedSignInCard::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The style sheets hold fixed colours that do not follow the palette, so a switch between
    // light and dark has to rebuild them. restyle() sets them on the card and the failure label,
    // not on this widget.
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
    // The failure colour is the same in light and dark, unlike the card's fill and border.
    m_failure->setStyleSheet(QStringLiteral("color: %1;").arg(ZeltoRegisterStyle::css(QColor(0xd7, 0x26, 0x1e))));
}

void ZeltoConnectedSignInCard::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Fills the whole widget behind the card; Qt clips the painting to the part that needs it.
    painter.fillRect(rect(), ZeltoStartupView::windowBackground(ZeltoRegisterStyle::isDark(this)));
    QWidget::paintEvent(event);
}
