#pragma once

#include <exception>
#include <optional>

#include <QByteArray>
#include <QString>

#include "connected/orders/ZeltoConnectedOrderDrafts.h"
#include "connected/session/ZeltoConnectedOwner.h"
#include "connected/session/ZeltoConnectedScope.h"
#include "domain/ZeltoDescribedError.h"
#include "platform/ZeltoLockFile.h"

// The file that keeps one operator's working orders at one register, shared
// by every window and process of that owner. Each load or save holds a
// non-blocking lock on a sibling file for its duration only, and a save
// writes only over the revision its caller last read or wrote. Holds no
// open handles between calls.
//
// The same lock guards whatever else is kept beside the document for it
// (adoptions recorded before their claim): locked() runs such work while
// holding it. flock belongs to the open file, so load() and save(), which
// take the lock themselves, must never run inside locked().
class ZeltoConnectedOrderDraftStore {
public:
    class Failure final : public ZeltoDescribedError {
    public:
        enum class Case { corrupt, conflictingEdit, unavailable };

        explicit Failure(Case kind) : m_case(kind), m_what(description().toUtf8()) {}
        Case kind() const { return m_case; }
        QString description() const override;
        const char* what() const noexcept override { return m_what.constData(); }
        bool operator==(const Failure& other) const { return m_case == other.m_case; }

    private:
        Case m_case;
        QByteArray m_what;
    };

    // A document's largest size, read or written.
    static constexpr qsizetype kLargestDocument = 16 * 1024 * 1024;

    // "Quembino Zelto/Conectado/Ordenes" in the data folder; the folder
    // itself is made by the first load or save.
    static ZeltoConnectedOrderDraftStore inApplicationSupport(const ZeltoConnectedOwner& owner, const ZeltoClock& clock);
    // Throws unavailable for an owner that is not a valid identity. Touches
    // no file.
    ZeltoConnectedOrderDraftStore(const QString& directory, const ZeltoConnectedOwner& owner, const ZeltoClock& clock);

    const QString& directory() const { return m_directory; }
    // 64 lower-case hexadecimal digits naming the owner's files.
    const QString& name() const { return m_name; }
    const ZeltoConnectedScope& scope() const { return m_scope; }
    QString documentPath() const;
    QString lockPath() const;

    // The stored document, or a new one at revision 0 when there is none
    // (never writing it). Throws conflictingEdit while another holds the
    // lock, corrupt for a file over the limit, undecodable or invalid
    // (left as it is), unavailable when the lock file cannot be opened and
    // ZeltoFileError for other read failures.
    ZeltoConnectedOrderDrafts load() const;
    // Writes `drafts` with its revision plus one and returns what it wrote.
    // Throws what load() throws, conflictingEdit when the file moved on from
    // `drafts.revision`, and ZeltoError::invalid when the document breaks
    // the limits or is too large; nothing is written then.
    ZeltoConnectedOrderDrafts save(ZeltoConnectedOrderDrafts drafts) const;

    // Runs `body` while this process holds the lock file, made with its
    // folder (0700) when missing; released however `body` ends. Throws
    // conflictingEdit at once while another holds it, unavailable when the
    // lock file cannot be opened, and the folder's own failure.
    template <typename Body>
    auto locked(Body&& body) const -> decltype(body())
    {
        const ZeltoLockFile held = lock();
        return body();
    }

private:
    ZeltoLockFile lock() const;
    std::optional<QByteArray> readBytes() const;
    ZeltoConnectedOrderDrafts decode(const QByteArray& bytes) const;
    ZeltoConnectedOrderDrafts read() const;
    ZeltoConnectedOrderDrafts write(ZeltoConnectedOrderDrafts drafts) const;

    QString m_directory;
    QString m_name;
    ZeltoConnectedScope m_scope;
    const ZeltoClock* m_clock;
};
