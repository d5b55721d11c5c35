/*
 * Checks how replies about kiosk devices are decoded and validated, how pairing codes are drawn
 * and sent, and who may revoke a device. The helpers start from one valid device, change single
 * members of it and wrap the result in the envelope that the decoders expect. `outcome` turns what
 * a decoder throws into a value, so that tables can tell a reply that breaks a rule from one that
 * could not be decoded. The scope, the sample device and the default capacity agree with each
 * other, so a refusal points to the member a case changed.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QTimeZone>

#include "connected/orders/wire/ZeltoConnectedKioskDeviceRole.h"
#include "connected/orders/wire/ZeltoConnectedKioskDeviceWire.h"
#include "connected/orders/wire/ZeltoConnectedKioskDevicesError.h"
#include "connected/session/ZeltoConnectedError.h"

namespace {

using namespace ZeltoConnectedKioskDeviceWire;
using Error = ZeltoConnectedError;

// Branch and register match those of `device`. The snapshot table shows that the two differ in
// weight: a device of another branch is refused, one of another register of the branch is
// accepted.
const ZeltoConnectedScope kScope{"tenant-1", "tdoc-1", "branch-1", QString("reg-1")};

// A valid active device of "branch-1" with `changes` set on it.
JsonValue device(const char* changes = "{}")
{
    // `status` and `revokedAt` form a pair: active goes with null, revoked with a date. A case
    // that changes one of them alone therefore builds an inconsistent device.
    JsonValue json = parseJson(std::string_view(
        R"({"documentId":"dev-1","installationId":"0f8e2a54-3c1b-4d6e-9a77-1b2c3d4e5f60","name":"Caja rápida",)"
        R"("branchDocumentId":"branch-1","registerDocumentId":"reg-1","authorizedByActorId":"42",)"
        R"("createdAt":"2026-03-14T18:00:00Z","lastSeenAt":null,"revokedAt":null,"status":"active"})"));
    const JsonValue set = parseJson(std::string_view(changes));
    // A change replaces a whole top-level member. Members not named in `changes` keep their valid
    // values.
    for (const auto& [key, value] : set.object())
        json.set(key, value);
    return json;
}

// Takes the object by value, so the caller's copy keeps the member. A missing key is not the same
// as null: `lastSeenAt` is null in the accepted sample, but leaving the key out makes the reply
// undecodable.
JsonValue without(JsonValue json, const char* key)
{
    std::erase_if(json.object(), [&](const auto& member) { return member.first == key; });
    return json;
}

// The default capacity adds up: 3 base slots + 0 additional = limit 3, and 3 - 1 used = 2
// available. `used` need not equal the number of devices listed, as the accepted reply with no
// device shows.
QByteArray status(const JsonValue::Array& devices, const char* capacity = R"({"baseSlots":3,"additionalSlots":0,"limit":3,"used":1,"available":2})")
{
    return writeJsonBytes(JsonValue(JsonValue::Object{
        {"data", JsonValue(JsonValue::Object{{"capacity", parseJson(std::string_view(capacity))}, {"devices", JsonValue(devices)}})}}));
}

// Accepted, refused as invalidResponse, or not even decoded.
enum class Outcome { accepted, invalidResponse, undecodable };

// Runs `call` and sorts the way it ended. A ZeltoConnectedError other than invalidResponse still
// returns that outcome, but the expectation inside the handler fails the test. An exception of an
// unrelated type passes through and fails the test too.
Outcome outcome(const std::function<void()>& call)
{
    try {
        call();
        return Outcome::accepted;
    } catch (const ZeltoConnectedError& error) {
        EXPECT_EQ(error, Error::invalidResponse());
        return Outcome::invalidResponse;
    } catch (const JsonError&) {
        return Outcome::undecodable;
    }
}

TEST(ZeltoConnectedKioskDeviceWire, StatusRepliesAreTakenWholeOrRefused)
{
    // The ids run from dev-0 to dev-1000 and are all different, so the refusal of 1,001 devices
    // comes from the count and not from the rule against repeated documents.
    JsonValue::Array thousandOne;
    for (int i = 0; i < 1001; ++i)
        thousandOne.push_back(device(QStringLiteral(R"({"documentId":"dev-%1"})").arg(i).toUtf8().constData()));
    // Leaves out the last element, which gives exactly 1,000 devices, the largest accepted reply.
    const JsonValue::Array thousand(thousandOne.begin(), thousandOne.end() - 1);
    struct Case {
        const char* name;
        QByteArray reply;
        Outcome expected;
    };
    // Cases at a limit keep the rest consistent. With 10,001 additional slots the limit is 3 +
    // 10001 = 10004, so the sum holds and the slot bound decides; a limit of 6 for 3 + 2 slots
    // fails on the sum. Usage may exceed the limit: 5 used of 3 is accepted with 0 available, but
    // not with -2. The name of 80 accented letters takes 160 bytes in UTF-8 and passes, so names
    // are measured in UTF-16 units, not bytes.
    const Case cases[] = {
        {"one device", status({device()}), Outcome::accepted},
        {"no device", status({}), Outcome::accepted},
        {"an actor given as 42", status({device(R"({"authorizedByActorId":42})")}), Outcome::accepted},
        {"an actor of 0", status({device(R"({"authorizedByActorId":0})")}), Outcome::invalidResponse},
        {"an actor of -3", status({device(R"({"authorizedByActorId":-3})")}), Outcome::invalidResponse},
        {"an actor of 129 bytes", status({device(QStringLiteral(R"({"authorizedByActorId":"%1"})").arg(QString(129, 'a')).toUtf8().constData())}), Outcome::invalidResponse},
        {"revoked without date", status({device(R"({"status":"revoked"})")}), Outcome::invalidResponse},
        {"active with a revocation date", status({device(R"({"revokedAt":"2026-03-14T18:00:00Z"})")}), Outcome::invalidResponse},
        {"revoked with its date", status({device(R"({"status":"revoked","revokedAt":"2026-03-14T18:00:00Z"})")}), Outcome::accepted},
        {"lastSeenAt missing", status({without(device(), "lastSeenAt")}), Outcome::undecodable},
        {"revokedAt missing", status({without(device(), "revokedAt")}), Outcome::undecodable},
        {"an unknown status", status({device(R"({"status":"lost"})")}), Outcome::undecodable},
        {"a malformed installation", status({device(R"({"installationId":"0f8e2a54"})")}), Outcome::undecodable},
        {"a name of 80 units", status({device(QStringLiteral(R"({"name":"%1"})").arg(QString(80, u'é')).toUtf8().constData())}), Outcome::accepted},
        {"a name of 81 units", status({device(QStringLiteral(R"({"name":"%1"})").arg(QString(81, 'a')).toUtf8().constData())}), Outcome::invalidResponse},
        {"a name of spaces", status({device(R"({"name":"   "})")}), Outcome::invalidResponse},
        {"a name with a tab", status({device(R"({"name":"Caja\t1"})")}), Outcome::invalidResponse},
        {"a name with DEL", status({device(R"({"name":"Caja\u007f"})")}), Outcome::invalidResponse},
        {"an empty creation", status({device(R"({"createdAt":""})")}), Outcome::invalidResponse},
        {"more used than exist", status({device()}, R"({"baseSlots":3,"additionalSlots":0,"limit":3,"used":5,"available":0})"), Outcome::accepted},
        {"a negative availability", status({device()}, R"({"baseSlots":3,"additionalSlots":0,"limit":3,"used":5,"available":-2})"), Outcome::invalidResponse},
        {"four base slots", status({device()}, R"({"baseSlots":4,"additionalSlots":0,"limit":4,"used":0,"available":4})"), Outcome::invalidResponse},
        {"10,001 more slots", status({device()}, R"({"baseSlots":3,"additionalSlots":10001,"limit":10004,"used":0,"available":10004})"), Outcome::invalidResponse},
        {"a limit that does not add up", status({device()}, R"({"baseSlots":3,"additionalSlots":2,"limit":6,"used":0,"available":6})"), Outcome::invalidResponse},
        {"1,000 devices", status(thousand), Outcome::accepted},
        {"1,001 devices", status(thousandOne), Outcome::invalidResponse},
        {"one document twice", status({device(), device(R"({"name":"Otra"})")}), Outcome::invalidResponse},
        {"another branch", status({device(R"({"branchDocumentId":"branch-2"})")}), Outcome::invalidResponse},
        {"another register of the branch", status({device(R"({"registerDocumentId":"reg-9"})")}), Outcome::accepted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome([&] { snapshot(c.reply, kScope); }), c.expected);
    }
    // A numeric actor is stored as text, so it can be compared with operator ids, which are text
    // as well.
    EXPECT_EQ(snapshot(status({device(R"({"authorizedByActorId":42})")}), kScope).devices.at(0).authorizedByActorId, "42");
}

TEST(ZeltoConnectedKioskDeviceWire, PairingAndRevocationReplies)
{
    // The reply carries no code. `pairing` has to copy it from the intent, which is why the intent
    // is passed along with each reply.
    const ZeltoConnectedKioskPairingIntent intent{QUuid::createUuid(), "ABCDEFGHJKMN"};
    // The member `other` is unknown to the decoder and must not cause a refusal.
    const auto pairingReply = [](const char* expiry) {
        return QStringLiteral(R"({"data":{"pairingId":"pair-1","expiresAt":"%1","other":1}})").arg(QLatin1String(expiry)).toUtf8();
    };
    const auto withMilliseconds = pairing(pairingReply("2026-03-14T18:10:00.250Z"), intent);
    EXPECT_EQ(withMilliseconds.code, intent.code);
    EXPECT_EQ(withMilliseconds.expiresAt, QDateTime(QDate(2026, 3, 14), QTime(18, 10, 0, 250), QTimeZone::utc()));
    EXPECT_EQ(outcome([&] { pairing(pairingReply("2026-03-14T18:10:00Z"), intent); }), Outcome::accepted);
    // A bare date is still a string, so it decodes and is refused afterwards as invalidResponse.
    // Below, the reply without the `data` envelope fails earlier, as undecodable.
    EXPECT_EQ(outcome([&] { pairing(pairingReply("2026-03-14"), intent); }), Outcome::invalidResponse);
    EXPECT_EQ(outcome([&] { pairing(R"({"data":{"pairingId":"pair/1","expiresAt":"2026-03-14T18:10:00Z"}})", intent); }), Outcome::invalidResponse);
    EXPECT_EQ(outcome([&] { pairing(R"({"pairingId":"pair-1","expiresAt":"2026-03-14T18:10:00Z"})", intent); }), Outcome::undecodable);

    // The device as it was known before the revocation; `revoked` compares the reply with it.
    const auto original = ZeltoConnectedJson::fromJson<ZeltoConnectedKioskDevice>(device());
    const auto revocation = [](const char* changes, bool deduplicated = false) {
        return writeJsonBytes(JsonValue(JsonValue::Object{{"data", device(changes)}, {"deduplicated", deduplicated}}));
    };
    // A deduplicated answer counts as a success, and a name changed in the meantime is taken from
    // the reply. The installation id has to stay the same: below, one differing digit is enough
    // for a refusal.
    const auto renamed = revoked(revocation(R"({"status":"revoked","revokedAt":"2026-03-14T18:00:00Z","name":"Otra"})", true), original);
    EXPECT_EQ(renamed.name, "Otra");
    EXPECT_EQ(outcome([&] { revoked(revocation(R"({"status":"revoked","revokedAt":"2026-03-14T18:00:00Z","installationId":"1f8e2a54-3c1b-4d6e-9a77-1b2c3d4e5f60"})"), original); }), Outcome::invalidResponse);
    // Without changes the reply holds a device that is still active, which does not prove a
    // revocation.
    EXPECT_EQ(outcome([&] { revoked(revocation("{}"), original); }), Outcome::invalidResponse);
}

TEST(ZeltoConnectedKioskDeviceWire, PairingCodes)
{
    // Stands in for the random source. It ignores the number of bytes asked for and returns the
    // fixed ones.
    const auto bytes = [](QByteArray fixed) { return [fixed](int) { return fixed; }; };
    // Each byte picks one of 32 symbols by its remainder: 0 and 32 give the first, 0; 31 and 255
    // (7 * 32 + 31) give the last, Z. As 256 is a multiple of 32, no symbol is favoured.
    QByteArray edges(12, '\0');
    edges[1] = char(32);
    edges[2] = char(255);
    edges[3] = char(31);
    const auto drawn = ZeltoConnectedKioskPairingIntent::generate(bytes(edges));
    EXPECT_EQ(drawn.code, "00ZZ00000000");
    EXPECT_TRUE(drawn.isValid());
    EXPECT_FALSE(drawn.commandID.isNull());
    EXPECT_NE(ZeltoConnectedKioskPairingIntent::generate().code, ZeltoConnectedKioskPairingIntent::generate().code);
    try {
        // A failing source must surface as the module's own error with a text for the operator,
        // not as the raw runtime_error.
        ZeltoConnectedKioskPairingIntent::generate([](int) -> QByteArray { throw std::runtime_error("no entropy"); });
        ADD_FAILURE();
    } catch (const ZeltoConnectedKioskDevicesError& error) {
        EXPECT_EQ(error.description(), QString::fromUtf8("No se pudo generar un código seguro. Vuelve a intentar."));
    }

    // Each code breaks one rule: lower case, 11 symbols, 13 symbols, the excluded letters I, L, O
    // and U, or a blank. The last has 12 characters including its blank, so its length is not the
    // cause.
    for (const char* code : {"abcdefghjkmn", "ABCDEFGHJKM", "ABCDEFGHJKMNP", "ABCDEFGHJKMI", "ABCDEFGHJKML", "ABCDEFGHJKMO",
                             "ABCDEFGHJKMU", "ABCD EFGHJKM"}) {
        SCOPED_TRACE(code);
        const ZeltoConnectedKioskPairingIntent intent{QUuid::createUuid(), code};
        EXPECT_FALSE(intent.isValid());
        // An invalid code is stopped while the request is being built.
        EXPECT_THROW(ZeltoConnectedKioskDeviceAction::pairing(intent).request(kScope), ZeltoConnectedError);
    }
    // The id is given in upper case and with braces; the body must carry it in lower case without
    // them.
    const ZeltoConnectedKioskPairingIntent upper{QUuid("{6B1D2C3E-4F50-4A61-8B72-93A4B5C6D7E8}"), "ABCDEFGHJKMN"};
    EXPECT_EQ(ZeltoConnectedKioskDeviceAction::pairing(upper).request(kScope).second,
              QByteArray(R"({"registerDocumentId":"reg-1","commandId":"6b1d2c3e-4f50-4a61-8b72-93a4b5c6d7e8","code":"ABCDEFGHJKMN"})"));

    // Blanks go between groups of four and not after the last one, so a shorter code ends in a
    // partial group and an empty one stays empty.
    EXPECT_EQ((ZeltoConnectedKioskPairing{"ABCDEFGHJKMN", {}}).displayCode(), "ABCD EFGH JKMN");
    EXPECT_EQ((ZeltoConnectedKioskPairing{"ABCDEF", {}}).displayCode(), "ABCD EF");
    EXPECT_EQ((ZeltoConnectedKioskPairing{"", {}}).displayCode(), "");
}

TEST(ZeltoConnectedKioskDeviceWire, WhoMayRevoke)
{
    using Role = ZeltoConnectedKioskDeviceRole;
    const auto active = ZeltoConnectedJson::fromJson<ZeltoConnectedKioskDevice>(device());
    const auto suspended = ZeltoConnectedJson::fromJson<ZeltoConnectedKioskDevice>(device(R"({"status":"suspended_capacity"})"));
    const auto gone = ZeltoConnectedJson::fromJson<ZeltoConnectedKioskDevice>(device(R"({"status":"revoked","revokedAt":"2026-03-14T18:00:00Z"})"));
    // `device` is a reference, so the decoded devices above must outlive the table.
    struct Case {
        const char* name;
        const ZeltoConnectedKioskDevice& device;
        Role role;
        const char* operatorID;
        bool allowed;
    };
    // The sample device was authorized by actor 42. Administrators and supervisors may revoke a
    // device paired by someone else, sales only one they paired themselves. A device already
    // revoked is refused even to those who could otherwise revoke it.
    const Case cases[] = {
        {"revoked, administrator", gone, Role::administrator, "42", false},
        {"active, administrator", active, Role::administrator, "7", true},
        {"suspended, supervisor", suspended, Role::supervisor, "7", true},
        {"active, sales who paired it", active, Role::sales, "42", true},
        {"active, other sales", active, Role::sales, "7", false},
        {"revoked, sales who paired it", gone, Role::sales, "42", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zeltoKioskCanRevoke(c.role, c.device, c.operatorID), c.allowed);
    }
}

}  // namespace
