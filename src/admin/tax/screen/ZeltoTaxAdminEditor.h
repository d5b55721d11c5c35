#pragma once

#include <functional>

#include <QDialog>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

#include "admin/tax/ZeltoTaxAdminDraft.h"
#include "admin/tax/ZeltoTaxAdminResource.h"
#include "admin/tax/ZeltoTaxAdminSnapshot.h"

class QFormLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;

// The sheet that edits the preferences or one tax record: a pure form over
// a draft. It checks nothing itself; "Guardar" hands the whole draft to the
// pane, whose refusal is shown in red above the buttons while the draft
// stays as typed.
class ZeltoTaxAdminEditor final : public QDialog {
public:
    using Submit = std::function<QCoro::Task<>(ZeltoTaxAdminDraft draft)>;

    // Dates are picked in the branch's `zone`; "Definir inicio" starts at `now`.
    ZeltoTaxAdminEditor(ZeltoTaxAdminResource resource, const ZeltoTaxAdminSnapshot& snapshot, ZeltoTaxAdminDraft draft,
                        Submit submit, QTimeZone zone, std::function<QDateTime()> now, QWidget* parent = nullptr);

    const ZeltoTaxAdminDraft& draft() const { return m_draft; }
    bool saving() const { return m_saving; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildFields(ZeltoTaxAdminResource resource, const ZeltoTaxAdminSnapshot& snapshot);
    void addNamed();
    void addText(const QString& label, const char* name, QString ZeltoTaxAdminDraft::*field);
    void addSwitch(const QString& label, const char* name, bool ZeltoTaxAdminDraft::*field);
    // Entries are (value, label); a value matching none leaves nothing chosen.
    void addChoice(const QString& label, const char* name, QString ZeltoTaxAdminDraft::*field,
                   const std::vector<std::pair<QString, QString>>& entries);
    void addReference(const QString& label, const char* name, QString ZeltoTaxAdminDraft::*field,
                      const std::vector<ZeltoTaxAdminRow>& rows, bool optional);
    void addZoneSwitches(const std::vector<ZeltoTaxAdminRow>& zones);
    void addDates();
    void addDate(const QString& caption, const char* name, std::optional<QDateTime> ZeltoTaxAdminDraft::*field);
    void setSaving(bool saving);
    QCoro::Task<> save();

    ZeltoTaxAdminDraft m_draft;
    Submit m_submit;
    QTimeZone m_zone;
    std::function<QDateTime()> m_now;
    QWidget* m_form;
    QFormLayout* m_rows;
    QLabel* m_error;
    QProgressBar* m_progress;
    QPushButton* m_cancel;
    QPushButton* m_save;
    bool m_saving = false;
};
