/*
 * Keeps unsent or unconfirmed ticket writes on disk, in one JSON file for each identity. Nothing
 * is cached between calls: a getter reads the file, and a keep or drop reads it, changes the one
 * entry and has store() write the whole back. A missing file means nothing is kept, while an
 * unreadable one throws, which also stops the keep and drop calls before they could overwrite it.
 * The names written by store() and those read by load() and the readJson overloads must stay the
 * same.
 */
#include "support/tickets/wire/ZeltoSupportPendingWrites.h"

#include "domain/ZeltoError.h"
#include "platform/JsonStreamReader.h"
#include "platform/ZeltoCrypto.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoPaths.h"

namespace {

const QString kUnreadable = QStringLiteral("No se pudieron leer los envíos de soporte pendientes de este equipo.");
// The text says that nothing was sent, so a caller has to keep a write before sending it, not
// after.
const QString kUnwritable = QStringLiteral("No se pudo guardar el envío de soporte en este equipo; no se envió.");
// A few kept drafts with their texts; anything larger is not this file.
constexpr int64_t kLargestFile = 4'000'000;

// An attachment is kept as its id and name, in the given order. No attachments give an empty
// array, so the key is there in any case.
JsonValue toJson(const std::vector<ZeltoSupportAttachment>& attachments)
{
    JsonValue list = JsonValue::emptyArray();
    for (const auto& attachment : attachments) {
        JsonValue item = JsonValue::emptyObject();
        item.append("id", JsonValue(attachment.id));
        item.append("name", JsonValue(attachment.name));
        list.push(std::move(item));
    }
    return list;
}

// The size is passed along because a string_view need not end in a zero byte.
QString raw(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

// Found by the record reader beside the types they read. Not static: the
// tickets client reads its own private replies with readJson overloads of the
// same name, and a library's files keep no private name in common.
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportTicketDraft& value)
{
    // type, module and priority are stored as their raw text, so changing a raw value would affect
    // drafts already on disk.
    ZeltoJsonRead::object(json, path,
                          {{"title", value.title},
                           {"description", value.description},
                           {"type", value.type},
                           {"module", value.module},
                           {"priority", value.priority},
                           {"clientID", value.clientID}});
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportPendingWrites::Creation& value)
{
    ZeltoJsonRead::object(json, path, {{"draft", value.draft}, {"attachments", value.attachments}});
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportPendingWrites::Reply& value)
{
    ZeltoJsonRead::object(json, path,
                          {{"ticketID", value.ticketID},
                           {"text", value.text},
                           {"attachments", value.attachments},
                           {"replyID", value.replyID}});
}

// The file name comes from the user, company and branch together, so a change of any of them leads
// to another file. Building the object touches nothing on disk.
ZeltoSupportPendingWrites::ZeltoSupportPendingWrites(const QString& folder, const QString& userID,
                                                     const QString& companyID, const QString& branchID)
    : m_path(folder + QLatin1Char('/')
             + QString::fromStdString(ZeltoCrypto::identityKey({userID.toStdString(), companyID.toStdString(),
                                                                branchID.toStdString()}))
             + QStringLiteral(".json"))
{
}

// Fixes the folder for normal use; the constructor takes any folder, with the same naming of files
// within it.
ZeltoSupportPendingWrites ZeltoSupportPendingWrites::forIdentity(const QString& userID, const QString& companyID,
                                                                 const QString& branchID)
{
    const QString folder = ZeltoPaths::dataFolder(QString::fromUtf8(ZeltoPaths::kProductFolder)
                                                  + QStringLiteral("/Conectado/Soporte"));
    return ZeltoSupportPendingWrites(folder, userID, companyID, branchID);
}

ZeltoSupportPendingWrites::Kept ZeltoSupportPendingWrites::load() const
{
    Kept kept;
    try {
        const auto bytes = ZeltoFiles::read(m_path, kLargestFile);
        // No file is the normal state when nothing is pending: the result has no creation and no
        // replies.
        if (!bytes)
            return kept;
        // The reader looks into bytes without copying, so bytes must stay alive until finish() has
        // run.
        JsonStreamReader reader(std::string_view(bytes->constData(), size_t(bytes->size())));
        ZeltoJsonRead::object(reader.root(), ZeltoJsonPath(),
                              {{"creation", kept.creation}, {"replies", kept.replies}});
        // Inside the try on purpose: an error at the end of the file counts as unreadable too, and
        // the half-filled result is dropped by the throw.
        reader.finish();
    } catch (const std::exception&) {
        // A file that cannot be read would hide a write that may have left:
        // nothing is sent until it is dealt with.
        throw ZeltoError::storage(kUnreadable);
    }
    return kept;
}

// Writes the whole state, not a change, so kept must come from load() or the other entries would
// be lost. With nothing left to keep the file is removed, which load() reads back as the same
// empty state.
void ZeltoSupportPendingWrites::store(const Kept& kept)
{
    if (!kept.creation && kept.replies.empty()) {
        try {
            ZeltoFiles::remove(m_path);
        } catch (const std::exception&) {
            throw ZeltoError::storage(kUnwritable);
        }
        return;
    }
    JsonValue root = JsonValue::emptyObject();
    // The creation is left out when there is none, whereas replies is written even as an empty
    // array.
    if (kept.creation) {
        const auto& draft = kept.creation->draft;
        JsonValue fields = JsonValue::emptyObject();
        fields.append("title", JsonValue(draft.title));
        fields.append("description", JsonValue(draft.description));
        fields.append("type", JsonValue(raw(rawValue(draft.type))));
        fields.append("module", JsonValue(raw(rawValue(draft.module))));
        fields.append("priority", JsonValue(raw(rawValue(draft.priority))));
        fields.append("clientID", JsonValue(draft.clientID));
        JsonValue creation = JsonValue::emptyObject();
        creation.append("draft", std::move(fields));
        creation.append("attachments", toJson(kept.creation->attachments));
        root.append("creation", std::move(creation));
    }
    JsonValue replies = JsonValue::emptyArray();
    for (const auto& reply : kept.replies) {
        JsonValue item = JsonValue::emptyObject();
        item.append("ticketID", JsonValue(reply.ticketID));
        item.append("text", JsonValue(reply.text));
        item.append("attachments", toJson(reply.attachments));
        item.append("replyID", JsonValue(reply.replyID));
        replies.push(std::move(item));
    }
    root.append("replies", std::move(replies));
    try {
        // The old file is replaced in one step, so an interrupted write should not leave a
        // half-written one, which load() would refuse.
        ZeltoFiles::replaceAtomically(m_path, writeJsonBytes(root));
    } catch (const std::exception&) {
        throw ZeltoError::storage(kUnwritable);
    }
}

std::optional<ZeltoSupportPendingWrites::Creation> ZeltoSupportPendingWrites::creation() const
{
    return load().creation;
}

// There is room for one creation: a new one replaces the old, and the replies read by load() are
// written back unchanged.
void ZeltoSupportPendingWrites::keepCreation(const Creation& creation)
{
    Kept kept = load();
    kept.creation = creation;
    store(kept);
}

// Dropping what is not there writes nothing, so it can be repeated freely.
void ZeltoSupportPendingWrites::dropCreation()
{
    Kept kept = load();
    if (!kept.creation)
        return;
    kept.creation.reset();
    store(kept);
}

std::optional<ZeltoSupportPendingWrites::Reply> ZeltoSupportPendingWrites::reply(const QString& ticketID) const
{
    // The loop's range keeps the temporary from load() alive, as it refers to a member of it. The
    // match is returned as a copy, since that temporary ends with the function.
    for (auto& reply : load().replies)
        if (reply.ticketID == ticketID)
            return reply;
    return std::nullopt;
}

void ZeltoSupportPendingWrites::keepReply(const Reply& reply)
{
    Kept kept = load();
    // Removing before adding keeps at most one reply for a ticket. With replies for A and B,
    // keeping a new one for A leaves B, then A. The lambda's kept is a single reply and hides the
    // outer one.
    std::erase_if(kept.replies, [&](const Reply& kept) { return kept.ticketID == reply.ticketID; });
    kept.replies.push_back(reply);
    store(kept);
}

void ZeltoSupportPendingWrites::dropReply(const QString& ticketID)
{
    Kept kept = load();
    const auto removed = std::erase_if(kept.replies, [&](const Reply& kept) { return kept.ticketID == ticketID; });
    // The file is rewritten only if something was removed. If that was the last reply and there is
    // no creation, store() deletes the file.
    if (removed)
        store(kept);
}
