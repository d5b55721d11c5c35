#include "domain/ZeltoDemoPictures.h"

#include <mutex>
#include <unordered_map>

#include "domain/ZeltoDemoState.h"
#include "domain/ZeltoJsonRecord.h"
#include "platform/ZeltoBase64.h"
#include "platform/ZeltoCrypto.h"

namespace ZeltoDemoPictures {

namespace {

thread_local Collector* t_collector = nullptr;

// The id of each picture text in memory, by where its characters are. The
// entry holds a copy of the text, so that place cannot be given to another
// text while the entry lasts; an entry nothing else holds any longer goes
// at the next sweep.
struct IdCache {
    struct Known {
        QString image;
        QString id;
    };
    std::mutex mutex;
    std::unordered_map<const QChar*, Known> known;
};

IdCache& idCache()
{
    static IdCache cache;
    return cache;
}

constexpr size_t kSweepAbove = 64;

}  // namespace

bool isInline(const QString& image)
{
    return image.startsWith(QLatin1String("data:"));
}

QString idOf(const QString& image)
{
    IdCache& cache = idCache();
    {
        const std::lock_guard lock(cache.mutex);
        const auto found = cache.known.find(image.constData());
        if (found != cache.known.end() && found->second.image.size() == image.size())
            return found->second.id;
    }
    const QString id = ZeltoBase64::urlEncodedText(ZeltoCrypto::sha256(image.toUtf8()));
    const std::lock_guard lock(cache.mutex);
    if (cache.known.size() >= kSweepAbove)
        std::erase_if(cache.known, [](const auto& entry) { return entry.second.image.isDetached(); });
    cache.known.insert_or_assign(image.constData(), IdCache::Known{image, id});
    return id;
}

Collector::Collector() : m_outer(t_collector)
{
    t_collector = this;
}

Collector::~Collector()
{
    t_collector = m_outer;
}

void writeImage(JsonStreamWriter& json, const QString& image)
{
    if (!t_collector || !isInline(image)) {
        json.string(image);
        return;
    }
    const QString id = idOf(image);
    t_collector->m_pictures.try_emplace(id, image);
    json.string(QString::fromLatin1(kReferencePrefix) + id);
}

std::string entryText(const QString& id, const QString& image)
{
    JsonStreamWriter json;
    json.beginObject();
    json.key("id");
    json.string(id);
    json.key("image");
    json.string(image);
    json.endObject();
    return json.take();
}

std::string leftOutEntryText(const QString& id)
{
    JsonStreamWriter json;
    json.beginObject();
    json.key("id");
    json.string(id);
    json.key("image");
    json.null();
    json.endObject();
    return json.take();
}

void writeMember(JsonStreamWriter& json, const Table& pictures, const ImageText& imageText)
{
    if (pictures.empty())
        return;
    json.key(kMember);
    json.beginArray();
    for (const auto& [id, image] : pictures)
        json.raw(entryText(id, imageText ? imageText(id, image) : image));
    json.endArray();
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, Entry& value)
{
    ZeltoJsonRead::object(json, path, {{"id", value.id}, {"image", value.image}});
}

void forEachPicture(ZeltoDemoState& state,
                    const std::function<void(std::optional<QString>& image, const ZeltoJsonPath& path)>& visit)
{
    const ZeltoJsonPath root;
    const auto product = [&](ZeltoProduct& item, const ZeltoJsonPath& at) { visit(item.image, at.member("image")); };
    const auto order = [&](ZeltoOrder& held, const ZeltoJsonPath& at) {
        const ZeltoJsonPath lines = at.member("lines");
        for (size_t index = 0; index < held.lines.size(); ++index)
            product(held.lines[index].product, lines.element(index).member("product"));
    };
    const ZeltoJsonPath catalog = root.member("catalog");
    for (size_t index = 0; index < state.catalog.size(); ++index)
        product(state.catalog[index], catalog.element(index));
    order(state.order, root.member("order"));
    const ZeltoJsonPath held = root.member("heldOrders");
    for (size_t index = 0; index < state.heldOrders.size(); ++index)
        order(state.heldOrders[index], held.element(index));
    const ZeltoJsonPath sales = root.member("sales");
    for (size_t index = 0; index < state.sales.size(); ++index)
        order(state.sales[index].order, sales.element(index).member("order"));
    if (state.demoQuotes) {
        const ZeltoJsonPath quotes = root.member("demoQuotes");
        for (size_t index = 0; index < state.demoQuotes->size(); ++index)
            order((*state.demoQuotes)[index].order, quotes.element(index).member("order"));
    }
}

void resolve(ZeltoDemoState& state, const std::vector<Entry>& entries)
{
    const QString prefix = QString::fromLatin1(kReferencePrefix);
    std::unordered_map<QString, const std::optional<QString>*> byId;
    byId.reserve(entries.size());
    const ZeltoJsonPath root;
    const ZeltoJsonPath member = root.member(kMember);
    for (size_t index = 0; index < entries.size(); ++index) {
        const Entry& entry = entries[index];
        // A picture is never a reference itself: it would be read as one
        // the next time the document is.
        if (entry.image && entry.image->startsWith(prefix))
            ZeltoJsonRead::failValue(member.element(index).member("image"));
        byId.try_emplace(entry.id, &entry.image);
    }
    forEachPicture(state, [&](std::optional<QString>& image, const ZeltoJsonPath& path) {
        if (!image || !image->startsWith(prefix))
            return;
        const auto found = byId.find(image->mid(prefix.size()));
        if (found == byId.end())
            ZeltoJsonRead::failValue(path);
        image = *found->second;
    });
}

}  // namespace ZeltoDemoPictures
