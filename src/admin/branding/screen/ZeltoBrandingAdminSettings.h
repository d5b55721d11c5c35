#pragma once

#include <map>
#include <memory>

#include <QPointer>
#include <QWidget>

#include "admin/branding/ZeltoBrandingAdminReceipt.h"
#include "admin/branding/screen/ZeltoBrandingAdminSettingsModel.h"
#include "ui/ZeltoFileChooser.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class ZeltoConnectedPDFSheet;

// "Marca" of the printing section: the company's receipt logos and colours
// ("zelto-settings-branding"). It shows the model's state and calls its
// operations; a save under way when the pane goes runs to its end.
class ZeltoBrandingAdminSettings final : public QWidget {
public:
    using Receipt = ZeltoBrandingAdminReceipt;

    // `choosePath` is the PNG file panel; the system's when empty.
    ZeltoBrandingAdminSettings(QString tenantName, ZeltoTaxAdminTransport transport,
                               std::shared_ptr<ZeltoConnectedDocumentCheck> documents,
                               ZeltoFileChooser::ChooseImportPath choosePath = {}, QWidget* parent = nullptr);

    ZeltoBrandingAdminSettingsModel& model() { return *m_model; }
    // The preview sheet while it shows the preview.
    ZeltoConnectedPDFSheet* sheet() const;

private:
    struct Row {
        QWidget* row;
        QWidget* thumbnail;
        QPushButton* choose;
    };

    void render();
    void openPanel();

    ZeltoBrandingAdminSettingsModel* m_model;
    ZeltoFileChooser::ChooseImportPath m_choosePath;
    QProgressBar* m_progress;
    QPushButton* m_refresh;
    QWidget* m_content;
    QLineEdit* m_primary;
    QLineEdit* m_secondary;
    std::map<ZeltoBrandingAdminVariant, Row> m_rows;
    QPushButton* m_save;
    QPushButton* m_preview;
    QLabel* m_uncertain;
    QLabel* m_notice;
    QLabel* m_error;
    QPointer<ZeltoConnectedPDFSheet> m_sheet;
    bool m_panelOpen = false;
};
