#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>

#include <QString>
#include <QStringList>
#include <QWidget>

#include "support/guide/ZeltoGuideChapter.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class ZeltoSettingsStore;

// The guide's browsing screen: the lessons of one chosen mode, narrowed by
// a search, one lesson at a time with its steps, marks of what was viewed,
// and two ways out. It writes nothing but the viewed-lessons setting and
// reaches the rest of the program only through its two actions.
class ZeltoGuideLibrary final : public QWidget {
    Q_OBJECT
public:
    struct State {
        ZeltoGuideMode browseMode = ZeltoGuideMode::demonstration;
        QString query;
        std::optional<QString> selectedID;
        // The ids of the lessons listed, in order, as the selection last saw them.
        QStringList shownIDs;

        bool operator==(const State&) const = default;
    };

    // `mode` is the mode the register runs in and `section` the section on
    // screen when the guide opened; `viewedKey` is where the marks are stored.
    ZeltoGuideLibrary(ZeltoGuideMode mode, ZeltoSection section, ZeltoSettingsStore& settings, QString viewedKey,
                      std::function<void(ZeltoSection)> openSection, std::function<void()> repeatTour,
                      QWidget* parent = nullptr);

    const State& state() const { return m_state; }
    // The stored marks, as the setting holds them.
    QString viewedText() const;

private:
    void refresh();
    void buildSidebar();
    void updateSidebar(const std::vector<ZeltoGuideChapter>& chapters);
    void showDetail(const std::vector<ZeltoGuideChapter>& chapters);
    QWidget* lessonDetail(const ZeltoGuideLesson& lesson, const ZeltoGuideChapter& chapter,
                          const std::set<QString>& viewed);
    std::set<QString> viewedSet() const;
    void toggleViewed(const QString& id);
    void select(const QString& id);

    ZeltoGuideMode m_mode;
    ZeltoSection m_section;
    ZeltoSettingsStore& m_settings;
    QString m_viewedKey;
    std::function<void(ZeltoSection)> m_openSection;
    std::function<void()> m_repeatTour;
    State m_state;

    QLineEdit* m_search = nullptr;
    QComboBox* m_modePicker = nullptr;
    QScrollArea* m_listArea = nullptr;
    QStackedWidget* m_pane = nullptr;
    QScrollArea* m_detailArea = nullptr;
    QWidget* m_emptyState = nullptr;
    QPushButton* m_clearSearch = nullptr;
    // The sidebar's rows and chapter headings, by id.
    std::map<QString, QWidget*> m_rows;
    std::map<QString, QWidget*> m_headers;
    // The lesson the detail pane was built for, and whether it was viewed.
    std::optional<std::pair<QString, bool>> m_detailShown;
};
