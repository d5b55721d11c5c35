/*
 * Keeps one branch's scan codes in a JSON file and reads them back. write() passes the index's
 * keys through encode() and replaces the file; read() loads the bytes and passes them through
 * decode(), answering nothing on failure so that the caller can go on without kept codes. The
 * tenant and branch are written into the file and compared on reading, so codes of another scope
 * are refused even under the right path. Articles are stored by position, not by key, so encode()
 * and article() must change together, with kFormat raised.
 */
#include "connected/catalog/ZeltoConnectedKeptScanIndex.h"

#include <cerrno>

#include <QSet>

#include "connected/session/ZeltoConnectedServiceID.h"
#include "platform/JsonStreamFields.h"
#include "platform/JsonStreamWriter.h"
#include "platform/ZeltoCrypto.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoPaths.h"

namespace {

using Keys = ZeltoConnectedScanIndex::Keys;
using JsonStreamFields::refuse;
using Value = JsonStreamReader::Value;

// Raised when what the file holds changes meaning; a file of another format
// is read as none.
constexpr int64_t kFormat = 1;

// Null is the written form of an absent code; any other value is read as text, with `what` naming
// the field.
std::optional<QString> optionalText(Value& value, const char* what)
{
    if (value.isNull())
        return std::nullopt;
    return JsonStreamFields::text(value, what);
}

// [id, barcode, sku, company key, GTIN], the optional ones null when absent.
Keys article(Value& value)
{
    // The type is checked first because elements() below expects to walk an array.
    if (value.type() != JsonValue::Type::Array)
        refuse("article");
    Keys keys;
    int index = 0;
    // The position alone tells what a field is, so `index` counts each element as it streams by. A
    // sixth element arrives with index 5 and is refused in the default case.
    value.elements([&](Value& field) {
        switch (index++) {
        case 0:
            keys.id = JsonStreamFields::text(field, "id");
            break;
        case 1:
            keys.barcode = optionalText(field, "barcode");
            break;
        case 2:
            keys.sku = JsonStreamFields::text(field, "sku");
            break;
        case 3:
            keys.tenantProductID = optionalText(field, "tenantProductID");
            break;
        case 4:
            keys.legacyNumericGTIN = optionalText(field, "legacyNumericGTIN");
            break;
        default:
            refuse("article");
        }
    });
    // Catches the short entry: four elements leave index at 4. The id must also be one the service
    // could have given.
    if (index != 5 || !ZeltoConnectedServiceID::validID(keys.id))
        refuse("article");
    return keys;
}

// Writes null instead of skipping the field: a skipped barcode would move the SKU into its place
// when read back.
void writeOptional(JsonStreamWriter& json, const std::optional<QString>& text)
{
    if (text)
        json.string(*text);
    else
        json.null();
}

}  // namespace

ZeltoConnectedKeptScanIndex::ZeltoConnectedKeptScanIndex(QString path, ZeltoConnectedScope scope)
    : m_path(std::move(path)), m_scope(std::move(scope))
{
}

ZeltoConnectedKeptScanIndex ZeltoConnectedKeptScanIndex::inApplicationSupport(const ZeltoConnectedScope& scope,
                                                                             bool uiTesting)
{
    // Throws when the folder cannot be made, so no object exists without a usable folder.
    const QString folder = ZeltoPaths::dataFolder(QString::fromLatin1(ZeltoPaths::kProductFolder) + QStringLiteral("/Conectado"));
    // One file a branch: its registers read the same catalog.
    const QString key = QString::fromStdString(
        ZeltoCrypto::identityKey({scope.tenantID.toStdString(), scope.branchID.toStdString()}));
    // The interface tests get a prefix of their own, so their file differs from the register's
    // even for the same tenant and branch.
    const QString name = uiTesting ? QStringLiteral("indice-catalogo-pruebas-de-interfaz-") : QStringLiteral("indice-catalogo-");
    return {folder + u'/' + name + key + QStringLiteral(".json"), scope};
}

std::optional<std::vector<Keys>> ZeltoConnectedKeptScanIndex::read() const
{
    // A failed rename is swallowed since read() answers nothing either way; the kept codes are a
    // head start, not something the register depends on.
    const auto setAside = [this] {
        try {
            ZeltoFiles::setAside(m_path, QLatin1String(kSetAsideMark));
        } catch (const ZeltoFileError&) {
            // Left where it is: it is read as none again next time.
        }
    };
    std::optional<QByteArray> bytes;
    try {
        // The size limit is 64 × 1024 × 1024 = 67,108,864 bytes.
        bytes = ZeltoFiles::read(m_path, kLargestFileBytes);
    } catch (const ZeltoFileError& error) {
        // Too large, a link or not a file: nothing this program wrote. Any
        // other failure may pass, and the file is left for then.
        if (error.errorNumber() == EFBIG || error.errorNumber() == EINVAL || error.errorNumber() == ELOOP)
            setAside();
        return std::nullopt;
    }
    if (!bytes)
        return std::nullopt;
    // A file cut short, of another format or of another scope ends in the same JsonError, and so
    // is set aside like a damaged one.
    try {
        return decode(*bytes, m_scope);
    } catch (const JsonError&) {
        setAside();
        return std::nullopt;
    }
}

void ZeltoConnectedKeptScanIndex::write(const ZeltoConnectedScanIndex& index) const
{
    // The bytes are complete before the replacing starts, so a failure while encoding leaves the
    // previous file as it was.
    ZeltoFiles::replaceAtomically(m_path, encode(m_scope, index.keys()));
}

QByteArray ZeltoConnectedKeptScanIndex::encode(const ZeltoConnectedScope& scope, const std::vector<Keys>& keys)
{
    JsonStreamWriter json;
    // A starting size to spare regrowth: 1,000 articles ask for 96,128 bytes.
    json.reserve(keys.size() * 96 + 128);
    json.beginObject();
    json.key("format");
    json.integer(kFormat);
    json.key("tenant");
    json.string(scope.tenantID);
    json.key("branch");
    json.string(scope.branchID);
    json.key("articles");
    json.beginArray();
    for (const Keys& article : keys) {
        // The order of these five values is the one article() reads back.
        json.beginArray();
        json.string(article.id);
        writeOptional(json, article.barcode);
        json.string(article.sku);
        writeOptional(json, article.tenantProductID);
        writeOptional(json, article.legacyNumericGTIN);
        json.endArray();
    }
    json.endArray();
    json.endObject();
    return json.takeBytes();
}

std::vector<Keys> ZeltoConnectedKeptScanIndex::decode(const QByteArray& bytes, const ZeltoConnectedScope& scope)
{
    // The reader works on a view of `bytes`, which must outlive it; the keys hold texts of their
    // own.
    JsonStreamReader reader(std::string_view(bytes.constData(), size_t(bytes.size())));
    // One bit a member, so `seen` can hold them all in one number; the four together make 15, the
    // set that must be present.
    enum : unsigned { kFormatSeen = 1, kTenant = 2, kBranch = 4, kArticles = 8 };
    std::vector<Keys> keys;
    JsonStreamFields::members(reader.root(), "index", kFormatSeen | kTenant | kBranch | kArticles,
                              [&](std::string_view key, Value& value, unsigned seen) -> unsigned {
                                  // The test against `seen` makes a repeated key fall through to
                                  // the final return 0, just as an unknown key does.
                                  if (key == "format" && !(seen & kFormatSeen)) {
                                      if (JsonStreamFields::integer(value, "format") != kFormat)
                                          refuse("format");
                                      return kFormatSeen;
                                  }
                                  if (key == "tenant" && !(seen & kTenant)) {
                                      if (JsonStreamFields::text(value, "tenant") != scope.tenantID)
                                          refuse("tenant");
                                      return kTenant;
                                  }
                                  if (key == "branch" && !(seen & kBranch)) {
                                      if (JsonStreamFields::text(value, "branch") != scope.branchID)
                                          refuse("branch");
                                      return kBranch;
                                  }
                                  if (key == "articles" && !(seen & kArticles)) {
                                      if (value.type() != JsonValue::Type::Array)
                                          refuse("articles");
                                      value.elements([&](Value& element) {
                                          // Checked before the next article is read, so a list of
                                          // exactly kLargestCount passes and one more is refused
                                          // without growing the vector.
                                          if (keys.size() >= kLargestCount)
                                              refuse("articles");
                                          keys.push_back(article(element));
                                      });
                                      return kArticles;
                                  }
                                  return 0;
                              });
    reader.finish();
    // One entry an article, as a full read has them.
    QSet<QString> ids;
    ids.reserve(qsizetype(keys.size()));
    // An id found twice refuses the whole file, as there is no telling which entry's codes are
    // right.
    for (const Keys& article : keys) {
        if (ids.contains(article.id))
            refuse("articles");
        ids.insert(article.id);
    }
    return keys;
}
