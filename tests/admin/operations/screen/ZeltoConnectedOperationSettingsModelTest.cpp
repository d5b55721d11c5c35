/*
 * Drives the connected operation settings model and the terminal settings pane through a transport
 * that lives in memory, so what was sent and what came back are both visible. A test queues
 * replies, calls a model method, lets the event loop run where a result may arrive later, then
 * reads the model's state. Holding the transport keeps a request suspended, which lets a test
 * press again or delete the pane between sending and answer. The number of requests sent shows
 * whether an action was refused or served without asking.
 */
#include <deque>
#include <memory>

#include <QApplication>
#include <QListView>
#include <QComboBox>
#include <QPointer>
#include <QTest>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

#include "admin/operations/OperationSettingsSamples.h"
#include "admin/operations/screen/ZeltoConnectedOperationSettings.h"
#include "admin/operations/screen/ZeltoTerminalAdminSettings.h"

namespace {

using Model = ZeltoConnectedOperationSettingsModel;
using Section = ZeltoOperationSettingsSection;
using Value = ZeltoOperationSettingsValue;
using Request = ZeltoOperationSettingsRequest;

// A service in memory: while held, each request waits until its gate is
// opened, then answers the next queued reply or fails.
struct ScriptedService {
    // An empty optional at the front fails the request just as an empty queue does. It is not
    // popped, so later requests fail as well until the test assigns a new queue.
    std::deque<std::optional<QByteArray>> replies;
    // Filled before the wait and before the reply is chosen, so its size also counts requests
    // still waiting or failed.
    std::vector<ZeltoSettingsRequest> sent;
    // Watches the gate of the latest held request without owning it; the waiting coroutine owns
    // it, so this turns null once that coroutine is done.
    QPointer<QObject> gate;
    bool held = false;

    ZeltoOperationSettingsTransport transport()
    {
        // A plain lambda that hands over to a static coroutine: the pointer and the request become
        // parameters kept in the coroutine's frame, so a suspended request does not depend on this
        // closure. The service itself must outlive the model that holds the transport.
        return [this](Request request) { return send(this, std::move(request)); };
    }
    static QCoro::Task<QByteArray> send(ScriptedService* self, Request request)
    {
        self->sent.push_back(request.parameters(OperationSettingsSamples::scope()));
        if (self->held) {
            auto gate = std::make_shared<QObject>();
            self->gate = gate.get();
            // Any signal would do as a wake-up. The new object has an empty name, so giving it one
            // in open() is a real change and emits this signal.
            co_await qCoro(gate.get(), &QObject::objectNameChanged);
        }
        // Chosen after the wait, so replies assigned while a request is held still apply to it.
        if (self->replies.empty() || !self->replies.front())
            throw std::runtime_error("no answer");
        QByteArray reply = *self->replies.front();
        self->replies.pop_front();
        co_return reply;
    }
    void open()
    {
        // Null when nothing is waiting; then this call just runs the event loop.
        if (gate)
            gate->setObjectName(QStringLiteral("open"));
        QCoreApplication::processEvents();
    }
};

// The reply body for the cash section with one amount that varies, in cents: cash(5000) is matched
// by the typed text "50". The other limits stay fixed, so a test's edit is the one difference.
QByteArray cash(int warning)
{
    return OperationSettingsSamples::bytes(OperationSettingsSamples::section(
        Section::cash, parseJson("{\"warningDifferenceCents\":" + std::to_string(warning)
                                 + ",\"noteRequiredDifferenceCents\":100000,\"approvalRequiredDifferenceCents\":200000,"
                                   "\"extraordinaryWithdrawCents\":0}")));
}

Model::Inputs inputs(ScriptedService& service, const char* role = "admin")
{
    Model::Inputs made;
    made.scope = OperationSettingsSamples::scope();
    made.role = QString::fromLatin1(role);
    made.transport = service.transport();
    return made;
}

// A location is a section together with its global flag. Leaving one with unsaved edits must put
// aside its configuration, draft and error, and coming back must restore them without a request.
TEST(ZeltoConnectedOperationSettingsModelTest, ParkedLocationsComeBackWithTheirEditsErrorsAndBlock)
{
    ScriptedService service;
    Model model(inputs(service));
    model.setLocation(Section::cash, false);
    // One reply for the one load. The transport is not held, so the load has finished when the
    // call returns and the edit below already has a draft to work on.
    service.replies = {cash(5000)};
    model.loadConfiguration();
    model.setValue("warningDifferenceCents", Value::string("1.234"));
    model.saveConfiguration();
    ASSERT_TRUE(model.state().error);
    // Copied now, because the state shows other locations before it is compared again.
    const auto error = model.state().error;
    EXPECT_EQ(service.sent.size(), 1u) << "an invalid amount sends nothing";

    // Same section, other flag: a different location, so neither the configuration nor the error
    // may carry over.
    model.setLocation(Section::cash, true);
    EXPECT_FALSE(model.state().configuration);
    EXPECT_FALSE(model.state().error);
    model.setLocation(Section::card, false);
    EXPECT_FALSE(model.state().global);
    model.setLocation(Section::cash, false);
    // The queue is empty by now, so a restore that asked the service again would fail instead of
    // showing the draft.
    ASSERT_TRUE(model.state().configuration);
    EXPECT_EQ(model.state().draft.at("warningDifferenceCents"), Value::string("1.234"));
    EXPECT_EQ(model.state().error, error);
    EXPECT_TRUE(model.dirty());

    // A clean location is parked as nothing.
    model.setValue("warningDifferenceCents", Value::string("50"));
    // Dirty means different from what was loaded, not touched: "50" equals the 5000 cents
    // received.
    EXPECT_FALSE(model.dirty());
    model.setLocation(Section::quotes, false);
    model.setLocation(Section::cash, false);
    EXPECT_FALSE(model.state().configuration);
    EXPECT_EQ(service.sent.size(), 1u);
}

TEST(ZeltoConnectedOperationSettingsModelTest, OnePressAtATimeAndNothingTouchedOnceThePaneIsGone)
{
    ScriptedService service;
    service.held = true;
    // A raw pointer, because the test deletes the pane itself while a save is suspended.
    auto* pane = new ZeltoConnectedOperationSettings(inputs(service));
    pane->resize(1024, 700);
    pane->show();
    pane->model().setLocation(Section::cash, false);
    // One reply for three presses: the first load is still waiting at its gate when the other two
    // are made.
    service.replies = {cash(5000)};
    pane->model().loadConfiguration();
    pane->model().loadConfiguration();
    pane->model().loadOnboarding();
    EXPECT_EQ(service.sent.size(), 1u) << "busy: the other presses return at once";
    service.open();
    QCoreApplication::processEvents();
    ASSERT_TRUE(pane->model().state().configuration);

    // The pane goes while the save's re-read is out; its task resumes later.
    pane->model().setValue("warningDifferenceCents", Value::string("60"));
    // The save reads the section again before writing. The first reply answers that read; the
    // second would answer the write, if one were sent.
    service.replies = {cash(5000), cash(6000)};
    pane->model().saveConfiguration();
    // The load and the re-read. The service is still held, so the save is now suspended at a new
    // gate.
    ASSERT_EQ(service.sent.size(), 2u);
    delete pane;
    service.open();
    QCoreApplication::processEvents();
    EXPECT_EQ(service.sent.size(), 2u) << "no write after the pane went";
}

TEST(ZeltoConnectedOperationSettingsModelTest, TerminalEditsLandOnlyWithinTheirLists)
{
    ScriptedService service;
    ZeltoTerminalAdminSettingsModel::Inputs given;
    given.scope = OperationSettingsSamples::scope();
    given.canManageProviders = true;
    given.transport = service.transport();
    ZeltoTerminalAdminSettings pane(std::move(given));
    auto& model = pane.model();
    // Terminal A is enabled and configured, so ready; B is shared but disabled. Ana has no
    // assignment, while Beto is not eligible and points at clip:gone, a key absent from the
    // terminal list.
    service.replies = {QByteArray(
        R"({"branchDocumentId":"branch-1","branchName":"Centro","revision":"r1","migratedFromBranchDefaults":false,)"
        R"("terminals":[{"key":"clip:A","provider":"clip","reference":"A","label":"Lista","enabled":true,"configured":true},)"
        R"({"key":"clip:B","provider":"clip","reference":"B","label":"Apagada","enabled":false,"configured":true}],)"
        R"("members":[{"userId":"u1","name":"Ana","role":"ventas","eligible":true},{"userId":"u2","name":"Beto","role":"ventas","eligible":false}],)"
        R"("settings":{"sharedTerminalKeys":["clip:B"],"userAssignments":{"u2":"clip:gone"},"pointTerminals":[]}})")};
    model.loadAssignments();
    QCoreApplication::processEvents();
    ASSERT_TRUE(model.state().assignmentDraft);

    // B starts out shared, so the first call removes it; the second must be refused because B is
    // disabled.
    model.setShared("clip:B", false);
    model.setShared("clip:B", true);
    EXPECT_TRUE(model.state().assignmentDraft->sharedTerminalKeys.isEmpty()) << "a terminal not ready leaves and never rejoins";
    model.setShared("clip:A", true);
    EXPECT_EQ(model.state().assignmentDraft->sharedTerminalKeys, QStringList{"clip:A"});

    // Ana, eligible, is offered the ready terminal; Beto only his vanished one.
    auto* ana = pane.findChild<QComboBox*>("zelto-terminal-member-u1");
    auto* beto = pane.findChild<QComboBox*>("zelto-terminal-member-u2");
    ASSERT_TRUE(ana && beto);
    // Reads the choices a person would see: opening the popup gives the picker its chance to hide
    // rows, and hidden ones are skipped. isRowHidden by row belongs to QListView, hence the cast,
    // which needs the picker's view to be one.
    const auto offered = [](QComboBox* picker) {
        picker->showPopup();
        picker->hidePopup();
        QStringList texts;
        auto* view = static_cast<QListView*>(picker->view());
        for (int row = 0; row < picker->count(); ++row)
            if (!view->isRowHidden(row))
                texts << picker->itemText(row);
        return texts;
    };
    EXPECT_EQ(offered(ana), (QStringList{"Usar terminales compartidas", "Clip · Lista"}));
    EXPECT_EQ(offered(beto), (QStringList{"Usar terminales compartidas", "Asignación no disponible"}));
    // The vanished assignment stays visible as the current choice, and the picker stays enabled so
    // it can be replaced by the shared terminals.
    EXPECT_EQ(beto->currentText(), "Asignación no disponible");
    EXPECT_TRUE(beto->isEnabled());

    // One more than the cap of 250; the last call adds nothing.
    for (int i = 0; i < 251; ++i)
        model.addPoint();
    EXPECT_EQ(model.state().assignmentDraft->pointTerminals.size(), 250u);
    // Removing index 249 leaves rows 0 to 248, so the two edits that follow aim one past the end
    // and must change nothing.
    model.removePoint(249);
    model.setPointLabel(249, "fuera");
    model.changePointID(249, "x");
    EXPECT_EQ(model.state().assignmentDraft->pointTerminals.size(), 249u);
    EXPECT_TRUE(model.state().assignmentDraft->pointTerminals.back().label.isEmpty());
    model.changePointID(0, "55");
    model.setShared("mercado_pago_point:55", true);
    EXPECT_FALSE(model.state().assignmentDraft->sharedTerminalKeys.contains("mercado_pago_point:55"))
        << "its Point provider is not configured: not ready";

    // Provider edits wait for a summary; Clip rows guard their position.
    model.editProvider([](ZeltoTerminalAdminProviderDraft& draft) { draft.apiKey = "k"; });
    // No provider summary has been loaded yet, so the edit was not applied.
    EXPECT_TRUE(model.state().providerDraft.apiKey.isEmpty());
    model.setProvider(ZeltoConnectedTerminalProvider::clip);
    service.replies = {QByteArray(R"({"settings":{"branchDocumentId":"branch-1","enabled":false,"configured":false,"hasWebhookSecret":false}})")};
    model.loadProvider();
    QCoreApplication::processEvents();
    // Two rows are added and the default moves from row 0 to row 1. Removing row 1 takes the
    // default with it, and row 0 does not get it back. The serial then aims at index 1 of a
    // one-row list and is ignored.
    model.addClip();
    model.addClip();
    model.setClipDefault(0, true);
    model.setClipDefault(1, true);
    model.removeClip(1);
    model.setClipSerial(1, "gone");
    ASSERT_EQ(model.state().providerDraft.terminals.size(), 1u);
    EXPECT_FALSE(model.state().providerDraft.terminals[0].isDefault);
    EXPECT_TRUE(model.state().providerDraft.terminals[0].serialNumber.isEmpty());
    model.editProvider([](ZeltoTerminalAdminProviderDraft& draft) { draft.apiSecret = "typed"; });
    model.setProvider(ZeltoConnectedTerminalProvider::mercadoPago);
    EXPECT_FALSE(model.state().providerSummary);
    EXPECT_EQ(model.state().providerDraft, ZeltoTerminalAdminProviderDraft()) << "a provider change drops what was typed";
}

}  // namespace
