#pragma once

#include <functional>
#include <optional>

#include <QDialog>

#include "support/guide/ZeltoGuideMode.h"
#include "ui/ZeltoSection.h"

class QVBoxLayout;
class ZeltoSettingsStore;

// The screens the guide sheet shows.
enum class ZeltoGuideScreen { tour, library };

// The guide's sheet over a register window, fixed at 870 × 590: a header
// with the wordmark and the close button over the tour or the library,
// which it switches in place. It ends only through `finish`, with the
// section the library asked for or none (close button, Escape, the tour's
// "Omitir recorrido").
class ZeltoGuideSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 870;
    static constexpr int kHeight = 590;
    static constexpr const char* kViewedKey = "zelto.guide.viewed.v1";

    using Finish = std::function<void(std::optional<ZeltoSection>)>;

    // `uiTesting` moves the viewed marks to their isolated key.
    ZeltoGuideSheet(ZeltoGuideMode mode, ZeltoSection section, ZeltoGuideScreen initialScreen,
                    ZeltoSettingsStore& settings, bool uiTesting, Finish finish, QWidget* parent = nullptr);

    ZeltoGuideScreen screen() const { return m_screen; }
    void setScreen(ZeltoGuideScreen screen);

    // Escape finishes the guide with no section.
    void reject() override;

private:
    ZeltoGuideMode m_mode;
    ZeltoSection m_section;
    ZeltoSettingsStore& m_settings;
    QString m_viewedKey;
    Finish m_finish;
    ZeltoGuideScreen m_screen;
    QVBoxLayout* m_root = nullptr;
    QWidget* m_content = nullptr;
};
