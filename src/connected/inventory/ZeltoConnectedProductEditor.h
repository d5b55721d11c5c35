#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include "connected/catalog/ZeltoConnectedCatalogCategory.h"
#include "connected/directory/ZeltoConnectedDirectoryAdministration.h"
#include "connected/inventory/ZeltoConnectedProductDraft.h"
#include "ui/ZeltoFileChooser.h"

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

// The sheet that creates or edits one connected article, a product or a
// service. It reads the article and the tax treatments afresh each time it
// opens and keeps nothing after it closes. A save the service did not
// confirm locks it: the opener reloads, and the operator reopens the
// article from what the service now holds.
class ZeltoConnectedProductEditor final : public QDialog {
    Q_OBJECT
public:
    using Draft = ZeltoConnectedProductDraft;
    using Measure = ZeltoConnectedProductMeasure;
    using TaxTreatment = ZeltoConnectedDirectoryAdministration::TaxTreatment;

    static constexpr size_t kLargestImageCount = 10;

    struct State {
        std::optional<Draft> draft;
        std::vector<TaxTreatment> treatments;
        bool loading = false;
        bool working = false;
        std::optional<QString> failure;
        bool needsReload = false;
    };

    // `productID` edits that article; none creates one of `initialKind`.
    ZeltoConnectedProductEditor(ZeltoConnectedDirectoryAdministration administration, std::optional<QString> productID,
                                std::vector<ZeltoConnectedCatalogCategory> categories,
                                ZeltoConnectedProduct::Kind initialKind, std::function<void()> onChange,
                                ZeltoFileChooser chooser = ZeltoFileChooser::system(), QWidget* parent = nullptr);

    const State& state() const { return m_state; }

    void load();
    // "Guardar".
    void save();
    // "Añadir imagen": the chosen file, uploaded.
    void addImage();

    QPushButton* saveButton() const { return m_save; }
    QPushButton* addImageButton() const { return m_addImage; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    static QCoro::Task<> read(QPointer<ZeltoConnectedProductEditor> sheet,
                              ZeltoConnectedDirectoryAdministration administration, std::optional<QString> productID);
    static QCoro::Task<> send(QPointer<ZeltoConnectedProductEditor> sheet,
                              ZeltoConnectedDirectoryAdministration administration, std::optional<QString> productID,
                              Draft::Payload payload, std::function<void()> onChange);
    static QCoro::Task<> upload(QPointer<ZeltoConnectedProductEditor> sheet,
                                ZeltoConnectedDirectoryAdministration administration, QString file);
    // Builds the form over the draft; the fields write back to it.
    void buildForm();
    void refreshImages();
    void refresh();

    ZeltoConnectedDirectoryAdministration m_administration;
    std::optional<QString> m_productID;
    std::vector<ZeltoConnectedCatalogCategory> m_categories;
    ZeltoConnectedProduct::Kind m_initialKind;
    std::function<void()> m_onChange;
    ZeltoFileChooser m_chooser;
    State m_state;

    QPushButton* m_save;
    QStackedWidget* m_content;
    QWidget* m_loadingPage;
    QWidget* m_unavailable;
    QLabel* m_unavailableText;
    QWidget* m_formPage = nullptr;
    QWidget* m_serviceSection = nullptr;
    QWidget* m_stockSection = nullptr;
    QWidget* m_measuresSection = nullptr;
    QWidget* m_stockDetails = nullptr;
    QVBoxLayout* m_imageRows = nullptr;
    QPushButton* m_addImage = nullptr;
    QLabel* m_failure;
};
