#include "admin/tax/screen/ZeltoTaxAdminSettings.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "domain/ZeltoMoney.h"

namespace {

template <class W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setAccessibleName(QString::fromLatin1(name));
    return widget;
}

QLabel* wrapped(const char* name)
{
    QLabel* label = named(new QLabel, name);
    label->setWordWrap(true);
    return label;
}

}  // namespace

ZeltoTaxAdminSettings::ZeltoTaxAdminSettings(ZeltoConnectedScope scope, QString operatorID,
                                             ZeltoTaxAdminTransport transport, std::function<QDateTime()> now,
                                             QWidget* parent)
    : QWidget(parent),
      m_model(new ZeltoTaxAdminSettingsModel(std::move(scope), std::move(operatorID), std::move(transport),
                                             std::move(now), this))
{
    setObjectName(QStringLiteral("zelto-settings-tax"));
    setAccessibleName(objectName());
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Configuración fiscal"));
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);

    m_section = named(new QComboBox, "zelto-settings-tax-section");
    for (const ZeltoTaxAdminResource resource : ZeltoTaxAdminResources::kAll)
        m_section->addItem(ZeltoTaxAdminResources::title(resource));
    m_reload = named(new QPushButton(QStringLiteral("Actualizar")), "zelto-settings-tax-reload");
    auto* top = new QHBoxLayout;
    top->addWidget(title);
    top->addStretch(1);
    top->addWidget(m_section);
    top->addWidget(m_reload);
    layout->addLayout(top);

    m_overview = wrapped("zelto-settings-tax-overview");
    layout->addWidget(m_overview);

    m_recovery = named(new QWidget, "zelto-settings-tax-recovery");
    auto* recovery = new QHBoxLayout(m_recovery);
    recovery->setContentsMargins(0, 0, 0, 0);
    m_recoveryText = wrapped("zelto-settings-tax-recovery-text");
    m_verify = named(new QPushButton(QStringLiteral("Verificar el cambio")), "zelto-settings-tax-verify");
    recovery->addWidget(m_recoveryText, 1);
    recovery->addWidget(m_verify);
    layout->addWidget(m_recovery);

    m_rows = named(new QListWidget, "zelto-settings-tax-rows");
    layout->addWidget(m_rows, 1);
    m_examples = wrapped("zelto-settings-tax-examples");
    layout->addWidget(m_examples);
    m_error = wrapped("zelto-settings-tax-error");
    m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_notice = wrapped("zelto-settings-tax-notice");
    layout->addWidget(m_error);
    layout->addWidget(m_notice);

    connect(m_section, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_model->setResource(ZeltoTaxAdminResources::kAll[size_t(index)]);
    });
    connect(m_reload, &QPushButton::clicked, this, [this] { m_model->reload(); });
    connect(m_verify, &QPushButton::clicked, this, [this] {
        const auto& state = m_model->state();
        const QString section = ZeltoTaxAdminResources::rawValue(state.resource);
        auto found = state.prepared.find(section);
        if (found == state.prepared.end())
            found = state.prepared.find(QString::fromLatin1(ZeltoTaxAdminSettingsModel::kTreatments));
        if (found != state.prepared.end())
            m_model->reconcile(found->second);
    });
    connect(m_model, &ZeltoTaxAdminSettingsModel::changed, this, &ZeltoTaxAdminSettings::render);
    render();
}

void ZeltoTaxAdminSettings::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        m_model->reload();
    }
}

void ZeltoTaxAdminSettings::render()
{
    const ZeltoTaxAdminSettingsModel::State& state = m_model->state();
    m_reload->setEnabled(!state.loading && !state.busy);
    m_section->setCurrentIndex(int(state.resource));
    const QString section = ZeltoTaxAdminResources::rawValue(state.resource);
    const bool pending = state.prepared.contains(section) ||
                         state.prepared.contains(QString::fromLatin1(ZeltoTaxAdminSettingsModel::kTreatments));
    m_recovery->setVisible(pending);
    m_recoveryText->setText(QStringLiteral("Hay un cambio fiscal pendiente de verificación."));
    m_verify->setEnabled(!state.busy);
    m_rows->setVisible(!pending);
    m_rows->clear();
    if (state.snapshot) {
        const auto& settings = state.snapshot->settings;
        m_overview->setText(QStringLiteral("%1 tratamientos, %2 zonas, %3 impuestos y %4 reglas. Zona predeterminada: %5.")
                                .arg(QString::number(state.snapshot->categories.size()),
                                     QString::number(state.snapshot->zones.size()),
                                     QString::number(state.snapshot->rates.size()),
                                     QString::number(state.snapshot->rules.size()),
                                     settings.defaultZone ? settings.defaultZone->title() : QStringLiteral("ninguna")));
        for (const ZeltoTaxAdminRow& row : state.snapshot->rows(state.resource))
            m_rows->addItem(row.legacyReference == true ? row.title(state.resource) + QStringLiteral(" · Referencia compartida")
                                                        : row.title(state.resource));
        QStringList lines;
        for (const ZeltoTaxAdminRow& treatment : state.snapshot->categories) {
            const auto found = state.examples.find(treatment.documentId);
            if (found == state.examples.end())
                continue;
            if (const auto* example = std::get_if<ZeltoTaxAdminExample>(&found->second))
                lines.append(QStringLiteral("%1: precio 100.00, total %2 (%3)")
                                 .arg(treatment.title(ZeltoTaxAdminResource::categories), ZeltoMoney::formatted(example->totalCents),
                                      example->labels.isEmpty() ? QStringLiteral("sin impuestos")
                                                                : example->labels.join(QStringLiteral(", "))));
            else
                lines.append(QStringLiteral("%1: %2").arg(treatment.title(ZeltoTaxAdminResource::categories),
                                                          std::get<QString>(found->second)));
        }
        m_examples->setText(lines.join(QLatin1Char('\n')));
    } else {
        m_overview->setText(state.loading ? QStringLiteral("Cargando la configuración fiscal…") : QString());
        m_examples->clear();
    }
    m_error->setText(state.error.value_or(QString()));
    m_notice->setText(state.notice.value_or(QString()));
    if (state.review && !m_reviewShown)
        showReview();
}

void ZeltoTaxAdminSettings::showReview()
{
    m_reviewShown = true;
    const ZeltoTaxAdminSettingsModel::Review review = *m_model->state().review;
    auto* sheet = named(new QDialog(this), "zelto-settings-tax-review");
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(QStringLiteral("Revisar registros"));
    auto* layout = new QVBoxLayout(sheet);
    auto* text = new QLabel(QStringLiteral("Quembino muestra varios registros que coinciden con el cambio. Elige el tuyo."));
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* list = named(new QListWidget, "zelto-settings-tax-review-candidates");
    for (const ZeltoTaxAdminRow& row : review.candidates)
        list->addItem(row.title(review.resource) + QStringLiteral(" · ") + row.documentId);
    list->setCurrentRow(0);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox;
    QPushButton* use = named(buttons->addButton(QStringLiteral("Usar este registro"), QDialogButtonBox::AcceptRole),
                             "zelto-settings-tax-review-adopt");
    QPushButton* close = named(buttons->addButton(QStringLiteral("Cerrar"), QDialogButtonBox::RejectRole),
                               "zelto-settings-tax-review-close");
    layout->addWidget(buttons);
    connect(use, &QPushButton::clicked, sheet, [this, sheet, list, review] {
        const int index = list->currentRow();
        sheet->close();
        if (index >= 0)
            m_model->adopt(review.candidates[size_t(index)], review);
    });
    connect(close, &QPushButton::clicked, sheet, [this, sheet] {
        sheet->close();
        m_model->clearReview();
    });
    connect(sheet, &QDialog::finished, this, [this] { m_reviewShown = false; });
    sheet->open();
}
