#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "admin/updates/ZeltoMacRelease.h"
#include "admin/updates/ZeltoMacUpdateChannel.h"
#include "admin/updates/ZeltoMacUpdates.h"
#include "connected/session/ZeltoCancelToken.h"

class ZeltoPackageInstaller;
class ZeltoSettingsStore;

// What the update pane shows and does: the chosen channel (stored), one
// operation at a time (check, download, install) and what the last one left.
// A failure becomes a Spanish notice; an operation given up when the pane
// goes away leaves none.
class ZeltoMacUpdateModel final : public QObject {
    Q_OBJECT
public:
    enum class Operation { none, checking, downloading, installing };

    struct State {
        ZeltoMacUpdateChannel channel = ZeltoMacUpdateChannel::stable;
        // The engine as last read; nothing: this build has no signed channel.
        std::optional<ZeltoMacUpdates> engine;
        Operation work = Operation::none;
        std::optional<ZeltoMacRelease> release;
        std::optional<QString> package;
        bool checked = false;
        std::optional<double> fraction;
        std::optional<QString> failure;
        // The installer's success, for the person to reopen the program.
        std::optional<QString> notice;
    };

    struct Inputs {
        // The engine of this build; ZeltoMacUpdates::installed when empty.
        std::function<std::optional<ZeltoMacUpdates>()> installed;
        // Whether the installer may be opened now (no order or operation
        // running, printer idle); asked on the main thread.
        std::function<bool()> canOpenInstaller;
        // Where the channel is kept, and when the newest feed this program
        // accepted on each channel was published; not owned.
        ZeltoSettingsStore* settings = nullptr;
        // The system's package installer; the program's helper through
        // pkexec when none is given. Not owned.
        ZeltoPackageInstaller* installer = nullptr;
    };

    explicit ZeltoMacUpdateModel(Inputs inputs, QObject* parent = nullptr);
    ~ZeltoMacUpdateModel() override;

    const State& state() const { return m_state; }
    bool canOpenInstaller() const;

    // Reads the engine afresh, as the pane does each time it is shown.
    void refreshEngine();
    // Stores the channel; a change forgets the release, the package, the
    // check and the notice.
    void setChannel(ZeltoMacUpdateChannel channel);
    // Each ignored while another operation runs.
    void check();
    void download();
    void install();
    // The pane went away: the running operation is given up, silently.
    void leave();
    // A share of the package received; taken only while a download's bar
    // is up, so a value that comes after the download ended is dropped.
    void downloadProgressed(double fraction);

Q_SIGNALS:
    void changed();

private:
    // One operation's body: given this run's generation and token.
    using Body = std::function<QCoro::Task<>(uint64_t, ZeltoCancelToken)>;
    void run(Operation kind, Body body);
    QCoro::Task<> drive(uint64_t generation, ZeltoCancelToken cancel, Body body);
    // Whether `generation` is still the running operation's.
    bool current(uint64_t generation) const { return m_generation == generation && m_state.work != Operation::none; }
    void update(const std::function<void(State&)>& change);
    // When the newest feed accepted on `channel` was published, as stored;
    // a feed published before it is refused.
    std::optional<QDateTime> newestFeed(ZeltoMacUpdateChannel channel) const;
    void acceptFeed(ZeltoMacUpdateChannel channel, const QDateTime& publishedAt);
    static QString newestFeedKey(ZeltoMacUpdateChannel channel);

    Inputs m_inputs;
    std::shared_ptr<ZeltoPackageInstaller> m_installer;
    State m_state;
    uint64_t m_generation = 0;
    std::optional<ZeltoCancelToken> m_cancel;
};
