/*
 * Builds a settings page whose sections depend on the mode given at construction, then keeps it in
 * step with the account and the order lock. The constructor makes just the widgets that mode needs
 * and leaves the other members null, which is why refresh() tests them before use. Changes of the
 * account and of the navigation's locked scope both lead to refresh(), which works out visibility
 * and enabled state afresh from the live objects. The sign-out and mode buttons change no widget
 * themselves: they call the account or the mode callback.
 */
#include "admin/settings/ZeltoAccountSettingsPane.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/settings/ZeltoConnectHint.h"
#include "connected/session/ZeltoConnectedAccount.h"
#include "connected/session/ZeltoConnectedRole.h"
#include "connected/workspace/ZeltoConnectedDestinationFields.h"
#include "ui/ZeltoOndravelGratisBadge.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoSettingsNavigation.h"

namespace {

using Mode = ZeltoSettingsMode;

// The pane's controls are found by name in tests and automation, but it
// announces no identifiers of its own: the labels speak for them.
template <class W>
W* named(W* widget, const char* name)
{
    // Returns the widget with its own type, so creating, naming and storing it fit in one
    // expression. The name is read as Latin-1, so keep it to ASCII.
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

ZeltoAccountSettingsPane::ZeltoAccountSettingsPane(Inputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("zelto-settings-account"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);
    // Read from the member, because `inputs` has already been moved from.
    const Mode mode = m_inputs.mode;

    // The first section: the account when signed in to the connected mode,
    // else the invitation to connect; nothing in the free local mode.
    if (mode == Mode::connected && m_inputs.account) {
        // The group is built even when nobody has signed in yet; refresh() hides it for as long as
        // the account has no context.
        m_account = named(new QGroupBox(QStringLiteral("Cuenta de Quembino"), this), "zelto-settings-account-quembino");
        auto* rows = new QFormLayout(m_account);
        m_operator = named(new QLabel(m_account), "zelto-settings-account-operator");
        m_operator->setTextInteractionFlags(Qt::TextSelectableByMouse);
        rows->addRow(QStringLiteral("Operador"), m_operator);
        m_role = named(new QLabel(m_account), "zelto-settings-account-role");
        rows->addRow(QStringLiteral("Rol"), m_role);
        // The fields get a callable, not a value, so each call answers for the lock as it is at
        // that moment. The reference needs the account to be non-null, which the condition above
        // ensures.
        m_destination = new ZeltoConnectedDestinationFields(*m_inputs.account, [this] { return canChange(); }, {},
                                                            m_account);
        rows->addRow(m_destination);
        m_lockNote = named(
            new QLabel(QStringLiteral("Termina o vacía la orden en Vender para cambiar de empresa, sucursal o caja."),
                       m_account),
            "zelto-settings-account-lock-note");
        m_lockNote->setWordWrap(true);
        m_lockNote->setForegroundRole(QPalette::PlaceholderText);
        rows->addRow(m_lockNote);
        // The form gives no room to a hidden row: the line sits in a
        // holder that keeps its place, so the sign-out stays put when a
        // failure comes or goes.
        auto* failureHolder = new QWidget(m_account);
        auto* failureLine = new QVBoxLayout(failureHolder);
        failureLine->setContentsMargins(0, 0, 0, 0);
        m_failure = ZeltoOperationWidgets::failureLabel(failureHolder);
        failureLine->addWidget(m_failure);
        rows->addRow(failureHolder);
        m_signOut = named(new QPushButton(QStringLiteral("Cerrar sesión de Quembino"), m_account),
                          "zelto-settings-account-sign-out");
        // An auto-default button inside a dialog can be pressed by Return; signing out must take a
        // deliberate click.
        m_signOut->setAutoDefault(false);
        // The red is limited to the enabled state, so a locked or busy sign-out still looks
        // disabled.
        m_signOut->setStyleSheet(QStringLiteral("QPushButton:enabled { color: #d70015; }"));
        rows->addRow(m_signOut);
        // Holds the account by plain pointer, as refresh() does, so the account must outlive this
        // pane.
        connect(m_signOut, &QPushButton::clicked, this, [account = m_inputs.account] {
            // The outcome shows through the account: the context goes, or
            // its failure text stays.
            account->signOut();
        });
        column->addWidget(m_account);
    }
    if (mode != Mode::local) {
        // Made in the demonstration too, where the account may be null; refresh() decides when it
        // shows.
        m_hint = new ZeltoConnectHint(mode, m_inputs.account, m_inputs.switchMode, this);
        column->addWidget(m_hint);
    }

    // Offers the modes other than the current one: local gets connected and demonstration,
    // connected gets local and demonstration, and the demonstration gets local alone.
    auto* workspace = named(new QGroupBox(QStringLiteral("Espacio de trabajo"), this), "zelto-settings-account-workspace");
    auto* buttons = new QVBoxLayout(workspace);
    // In the demonstration the connect hint above already offers the
    // connected account: one button for it is enough.
    if (mode == Mode::local)
        buttons->addWidget(modeButton("zelto-settings-account-open-connected", QStringLiteral("Abrir cuenta conectada"),
                                      Mode::connected),
                           0, Qt::AlignLeft);
    if (mode != Mode::local) {
        // Created without a parent: modeButton() puts it in the button's layout, which makes the
        // button its owner.
        auto* label = new QWidget;
        auto* row = new QHBoxLayout(label);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(new QLabel(QStringLiteral("Abrir Zelto Ondravel"), label));
        row->addWidget(zeltoOndravelGratisBadge(ZeltoRegisterStyle::isDark(this)), 0, Qt::AlignVCenter);
        m_openLocal = modeButton("zelto-settings-account-open-local", QStringLiteral("Abrir Zelto Ondravel"),
                                 Mode::local, label);
        buttons->addWidget(m_openLocal, 0, Qt::AlignLeft);
    }
    if (mode != Mode::demonstration) {
        m_openDemonstration = modeButton("zelto-settings-account-open-demonstration",
                                         QStringLiteral("Abrir demostración"), Mode::demonstration);
        buttons->addWidget(m_openDemonstration, 0, Qt::AlignLeft);
    }
    column->addWidget(workspace);
    column->addStretch(1);

    if (m_inputs.account)
        connect(m_inputs.account, &ZeltoConnectedAccount::changed, this, &ZeltoAccountSettingsPane::refresh);
    if (m_inputs.navigation)
        connect(m_inputs.navigation, &ZeltoSettingsNavigation::lockedScopeChanged, this, [this] {
            // The lock reaches the fields through the callable, which cannot tell them that its
            // answer changed, so they are asked to look again.
            if (m_destination)
                m_destination->refresh();
            refresh();
        });
    // Gives the first state, so it has to follow the creation of the widgets it touches.
    refresh();
}

bool ZeltoAccountSettingsPane::canChange() const
{
    // With no navigation there is no order lock, so changes are allowed. Otherwise the navigation
    // judges the account's current scope, or none when there is no account.
    if (!m_inputs.navigation)
        return true;
    return m_inputs.navigation->canChange(m_inputs.account ? m_inputs.account->scope() : std::nullopt);
}

QPushButton* ZeltoAccountSettingsPane::modeButton(const char* name, const QString& title, ZeltoSettingsMode target,
                                                  QWidget* label)
{
    // With a `label` the button's own text stays empty, or it would be painted beneath the label.
    // The title then lives on as the accessible name.
    auto* button = named(new QPushButton(label ? QString() : title, this), name);
    button->setAccessibleName(title);
    button->setAutoDefault(false);
    if (label) {
        auto* inside = new QHBoxLayout(button);
        inside->setContentsMargins(10, 3, 10, 3);
        inside->addWidget(label);
        // Lets the mouse through to the button, so pressing the text or the badge counts as
        // pressing the button.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The button grows with its label and badge, whatever font they get.
        inside->setSizeConstraint(QLayout::SetMinimumSize);
    }
    connect(button, &QPushButton::clicked, this, [this, target] {
        // Calling an empty std::function throws, so without a callback the click does nothing.
        if (m_inputs.switchMode)
            m_inputs.switchMode(target);
    });
    return button;
}

void ZeltoAccountSettingsPane::refresh()
{
    const bool busy = m_inputs.account && m_inputs.account->isBusy();
    const bool change = canChange();
    // An order lock or a busy account is enough to lock. When the account is busy but changes are
    // allowed, the buttons go off while the lock note stays hidden, since the order is not the
    // reason.
    const bool locked = !change || busy;
    // Borrowed from the account's state for this call alone; do not keep it, because a later
    // change may replace the context.
    const auto* context = m_inputs.account && m_inputs.account->state().context ? &*m_inputs.account->state().context
                                                                                 : nullptr;
    // The group exists only when there is an account, so the account is used below without a
    // further null test.
    if (m_account) {
        m_account->setVisible(context);
        // A missing name falls back to the email, and a missing email to "Operador". When signed
        // out, the old texts stay in the hidden group.
        if (context) {
            // Only absence counts: an empty name stays empty.
            m_operator->setText(context->user.name.value_or(context->user.email.value_or(QStringLiteral("Operador"))));
            m_role->setText(ZeltoConnectedRole::title(context->user.role));
        }
        m_lockNote->setVisible(!change);
        ZeltoOperationWidgets::showFailure(m_failure, m_inputs.account->state().failure.value_or(QString()));
        m_signOut->setEnabled(!busy && change);
    }
    // Hidden in one case alone: connected mode with a context. In the demonstration it shows even
    // if the account has one.
    if (m_hint)
        m_hint->setVisible(!context || m_inputs.mode != ZeltoSettingsMode::connected);
    if (m_openLocal)
        m_openLocal->setEnabled(!locked);
    if (m_openDemonstration)
        m_openDemonstration->setEnabled(!locked);
}
