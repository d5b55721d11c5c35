/*
 * Frames the guide in a fixed-size dialog and swaps the tour and the library beneath a permanent
 * header. Each screen gets callbacks that either switch to the other screen or pass a result to
 * the finish handler. Just one screen exists in the layout at a time, and each switch builds a new
 * one, so a screen's own state is lost while the viewed marks, kept in the settings under one key,
 * carry over.
 */
#include "support/guide/ZeltoGuideSheet.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/ZeltoSettings.h"
#include "support/guide/ZeltoGuideLibrary.h"
#include "support/guide/ZeltoGuideTour.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCatalogSymbol.h"
#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoTypography.h"
#include "ui/ZeltoWordmark.h"

ZeltoGuideSheet::ZeltoGuideSheet(ZeltoGuideMode mode, ZeltoSection section, ZeltoGuideScreen initialScreen,
                                 ZeltoSettingsStore& settings, bool uiTesting, Finish finish, QWidget* parent)
    : QDialog(parent),
      m_mode(mode),
      m_section(section),
      m_settings(settings),
      m_viewedKey(ZeltoSettings::key(QString::fromLatin1(kViewedKey), uiTesting)),
      m_finish(std::move(finish)),
      m_screen(initialScreen)
{
    setObjectName(QStringLiteral("zelto-guide-sheet"));
    setWindowTitle(QStringLiteral("Guía de Zelto"));
    setFixedSize(kWidth, kHeight);
    setFont(ZeltoTypography::zelto(ZeltoTextStyle::body));
    // The parent decides between dark and light when there is one; the colours are then fixed in
    // the palette for the sheet's life.
    const bool dark = ZeltoRegisterStyle::isDark(parent ? parent : this);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ZeltoRegisterStyle::catalogFill(dark));
    colours.setColor(QPalette::Highlight, ZeltoRegisterStyle::accent(dark));
    setPalette(colours);
    setAutoFillBackground(true);

    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);

    auto* header = new QWidget;
    header->setFixedHeight(56);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(22, 0, 22, 0);
    row->setSpacing(14);
    auto* wordmark = new ZeltoWordmark(QSize(82, 30));
    row->addWidget(wordmark);
    auto* bar = new QFrame;
    bar->setFrameShape(QFrame::VLine);
    bar->setFixedHeight(20);
    row->addWidget(bar);
    auto* title = new QLabel(QStringLiteral("Guía de Zelto"));
    title->setObjectName(QStringLiteral("zelto-guide-title"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline, QFont::DemiBold));
    row->addWidget(title);
    row->addStretch(1);
    auto* close = new QToolButton;
    ZeltoAccessibility::identify(close, QStringLiteral("zelto-guide-close"), QStringLiteral("Cerrar guía"));
    close->setToolTip(QStringLiteral("Cerrar guía"));
    close->setIcon(ZeltoCatalogSymbol::icon(QStringLiteral("xmark"), 12));
    close->setFixedSize(26, 26);
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_finish)
            m_finish(std::nullopt);
    });
    row->addWidget(close);
    m_root->addWidget(header);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    m_root->addWidget(line);

    // Must come after the header and line are in m_root, because the screen is appended below
    // them.
    setScreen(initialScreen);
}

void ZeltoGuideSheet::setScreen(ZeltoGuideScreen screen)
{
    m_screen = screen;
    if (m_content) {
        // Later: the switch comes from a button of the screen going away.
        m_root->removeWidget(m_content);
        // Taking a widget out of a layout neither hides it nor changes its parent, so both are
        // done by hand; otherwise the old screen could stay visible under the new one until its
        // deletion.
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    // The screens hold copies of this closure, which reads m_finish through the sheet when called,
    // so they must not outlive the sheet.
    const auto finish = [this](std::optional<ZeltoSection> section) {
        if (m_finish)
            m_finish(section);
    };
    if (screen == ZeltoGuideScreen::tour)
        m_content = new ZeltoGuideTour([this] { setScreen(ZeltoGuideScreen::library); },
                                       [finish] { finish(std::nullopt); });
    else
        m_content = new ZeltoGuideLibrary(m_mode, m_section, m_settings, m_viewedKey,
                                          [finish](ZeltoSection section) { finish(section); },
                                          [this] { setScreen(ZeltoGuideScreen::tour); });
    m_root->addWidget(m_content, 1);
}

// With a finish handler set, the dialog is not closed here: hiding or closing it is left to the
// handler. The plain dialog behaviour applies only when the handler is empty.
void ZeltoGuideSheet::reject()
{
    if (m_finish)
        m_finish(std::nullopt);
    else
        QDialog::reject();
}
