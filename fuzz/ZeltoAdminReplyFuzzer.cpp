// Feeds the administration's outside bytes to their decoders: the signed
// update feed (its envelope as it arrives, whose JSON and Base64 are read
// before the signature is checked, and a manifest signed here with the
// target's own key so that what is read after the signature is reached
// too), the tax, classification, branding, operation, terminal and
// organization replies, and the stored logos with their limits (the
// branding's PNG gate and the receipts' picture header). The first byte
// picks the decoder, the rest is the input. Each returns a value or refuses
// with its described error (JsonError where its contract says so); a crash,
// a sanitizer report, any other exception, or a logo admitted past its
// limits stops the run.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ZeltoFuzzInput.h"
#include "admin/branding/ZeltoBrandingAdminReceipt.h"
#include "admin/branding/ZeltoBrandingAdminSnapshot.h"
#include "admin/branding/ZeltoBrandingAdminWire.h"
#include "admin/operations/ZeltoOperationOnboarding.h"
#include "admin/operations/ZeltoOperationSettingsField.h"
#include "admin/operations/ZeltoOperationSettingsSnapshot.h"
#include "admin/operations/ZeltoOperationSettingsValue.h"
#include "admin/operations/ZeltoTerminalAdminAssignments.h"
#include "admin/operations/ZeltoTerminalAdminAssignmentsDraft.h"
#include "admin/operations/ZeltoTerminalAdminProviderSummary.h"
#include "admin/organization/ZeltoOrganizationBranch.h"
#include "admin/organization/ZeltoOrganizationInvitation.h"
#include "admin/organization/ZeltoOrganizationMember.h"
#include "admin/tax/ZeltoTaxAdminFailure.h"
#include "admin/tax/ZeltoTaxAdminReference.h"
#include "admin/tax/ZeltoTaxAdminRow.h"
#include "admin/tax/ZeltoTaxAdminSnapshot.h"
#include "admin/tax/ZeltoTaxAdminTreatmentReceipt.h"
#include "admin/tax/ZeltoTaxCatalogReply.h"
#include "admin/updates/ZeltoMacRelease.h"
#include "admin/updates/ZeltoMacUpdateError.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "connected/session/ZeltoConnectedScope.h"
#include "domain/ZeltoDescribedError.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoCrypto.h"
#include "printing/ZeltoReceiptImage.h"

namespace {

using Decoder = void (*)(const QByteArray&);

const ZeltoConnectedScope kScope{"tenant-1", "tdoc-1", "branch-1", QStringLiteral("reg-1")};

// The target's own update key: any fixed 32 bytes make an Ed25519 key.
const QByteArray& updatePrivateKey()
{
    static const QByteArray key = QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
    return key;
}

void feed(const QByteArray& body, const QByteArray& publicKey)
{
    const ZeltoMacBuild current = *ZeltoMacBuild::make(QStringLiteral("1.4.0"), 120, false);
    ZeltoMacRelease::verified(body, publicKey, ZeltoMacUpdateChannel::stable, QStringLiteral("x86_64"), current,
                              std::pair{12, 5});
}

// The feed as it arrives, checked against the target's key.
void feedEnvelope(const QByteArray& body)
{
    feed(body, ZeltoCrypto::ed25519PublicKey(updatePrivateKey()));
}

// A manifest in a correctly signed envelope.
void signedManifest(const QByteArray& payload)
{
    const JsonValue envelope(JsonValue::Object{
        {"payload", JsonValue(payload.toBase64().toStdString())},
        {"signature", JsonValue(ZeltoCrypto::ed25519Sign(updatePrivateKey(), payload).toBase64().toStdString())}});
    feed(writeJsonBytes(envelope), ZeltoCrypto::ed25519PublicKey(updatePrivateKey()));
}

template <auto Read>
void reply(const QByteArray& bytes)
{
    Read(bytes);
}

// Items of a reply's "data" array, each read as the organization's service
// reads its lists.
template <auto Read>
void items(const QByteArray& bytes)
{
    ZeltoConnectedJson::decodedReply([&] {
        const JsonValue json = parseJson(bytes);
        for (const JsonValue& item : ZeltoConnectedJson::requiredArray(json, "data"))
            Read(item);
    });
}

template <class T>
void fromJson(const QByteArray& bytes)
{
    T::fromJson(parseJson(bytes));
}

// A stored logo, as the branding pane reads one back: a PNG within the
// logo limits or nothing.
void storedLogo(const QByteArray& bytes)
{
    const std::optional<QByteArray> png = ZeltoBrandingAdminWire::storedLogo(QString::fromUtf8(bytes));
    if (png && (png->size() > ZeltoBrandingAdminWire::kMaxFileBytes || !ZeltoBrandingAdminWire::validatePNG(*png)))
        std::abort();
}

// A logo on a receipt: admitted only within its side and pixel limits, the
// larger ones of a PNG (every logo the branding pane takes prints) or the
// others' for any other picture.
void receiptLogo(const QByteArray& bytes)
{
    zeltoFuzzGuiApplication("ZeltoAdminReplyFuzzer");
    const QString text = QString::fromUtf8(bytes);
    const std::optional<ZeltoReceiptImage> image = ZeltoReceiptImage::from(text);
    if (!image)
        return;
    // What was admitted decoded strictly, so the plain decoder reads the
    // same picture.
    const QByteArray utf8 = text.toUtf8();
    const qsizetype comma = utf8.indexOf(',');
    const bool dataURL = utf8.startsWith("data:image/") && comma >= 0 && utf8.first(comma).endsWith(";base64");
    const bool png = QByteArray::fromBase64(dataURL ? utf8.mid(comma + 1) : utf8).startsWith("\x89PNG\r\n\x1a\n");
    const int maxSide = png ? ZeltoReceiptImage::kMaxPngSide : ZeltoReceiptImage::kMaxSide;
    const int64_t maxPixels = png ? ZeltoReceiptImage::kMaxPngPixels : ZeltoReceiptImage::kMaxPixels;
    if (image->pixelWidth() < 1 || image->pixelHeight() < 1 || image->pixelWidth() > maxSide
        || image->pixelHeight() > maxSide || int64_t(image->pixelWidth()) * image->pixelHeight() > maxPixels)
        std::abort();
    const QImage thumbnail = image->thumbnail(64);
    if (thumbnail.width() > 64 || thumbnail.height() > 64)
        std::abort();
}

const Decoder kDecoders[] = {
    feedEnvelope,
    signedManifest,
    reply<ZeltoTaxCatalogReply::listing>,
    reply<ZeltoTaxCatalogReply::record>,
    reply<ZeltoTaxCatalogReply::deletion>,
    reply<[](const QByteArray& r) { ZeltoTaxAdminFailure::validated(r, 200); }>,
    reply<[](const QByteArray& r) { ZeltoTaxAdminFailure::validated(r, 422); }>,
    reply<ZeltoTaxAdminSnapshot::decode>,
    reply<ZeltoTaxAdminTreatmentReceipt::decode>,
    reply<ZeltoTaxAdminRow::decode>,
    fromJson<ZeltoTaxAdminReference>,
    reply<ZeltoBrandingAdminSnapshot::decode>,
    reply<ZeltoBrandingAdminReceipt::decode>,
    reply<[](const QByteArray& r) {
        ZeltoOperationSettingsSnapshot::read(r, ZeltoOperationSettingsSection::card, false, kScope);
    }>,
    reply<[](const QByteArray& r) {
        ZeltoOperationSettingsSnapshot::read(r, ZeltoOperationSettingsSection::preferences, true, kScope);
    }>,
    reply<[](const QByteArray& r) { ZeltoOperationOnboarding::read(r, kScope); }>,
    reply<[](const QByteArray& r) { ZeltoTerminalAdminAssignments::read(r, kScope); }>,
    reply<[](const QByteArray& r) { ZeltoTerminalAdminProviderSummary::read(r, kScope); }>,
    fromJson<ZeltoOperationSettingsField>,
    fromJson<ZeltoOperationSettingsValue>,
    fromJson<ZeltoTerminalAdminAssignmentsDraft>,
    items<ZeltoOrganizationWire::branchFromJson>,
    items<ZeltoOrganizationWire::branchReferenceFromJson>,
    items<ZeltoOrganizationWire::memberFromJson>,
    items<ZeltoOrganizationWire::invitationFromJson>,
    storedLogo,
    receiptLogo,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return zeltoFuzzPicked<ZeltoDescribedError, ZeltoMacUpdateError, JsonError>(kDecoders, data, size);
}
