#include "domain/ZeltoDemoPictures.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <QThread>

#include "domain/ZeltoDemoState.h"
#include "domain/ZeltoJsonRecord.h"
#include "platform/ZeltoBase64.h"
#include "platform/ZeltoCrypto.h"
#include "platform/ZeltoMemory.h"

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

// Below this a picture is made where it is read: a thread's start would
// cost more than it saves.
constexpr size_t kLongPicture = 256 * 1024;
constexpr int kMostThreads = 3;

// Calls `task` with each index below `count`, on up to kMostThreads threads,
// this one among them, one processor left to the window; the first failure
// passes on once all are done.
void onSeveralThreads(size_t count, const std::function<void(size_t index)>& task)
{
    if (count == 0)
        return;
    std::atomic<size_t> next = 0;
    std::mutex failed;
    std::exception_ptr failure;
    const auto work = [&] {
        for (size_t index = next++; index < count; index = next++) {
            try {
                task(index);
            } catch (...) {
                const std::lock_guard lock(failed);
                if (!failure)
                    failure = std::current_exception();
            }
        }
    };
    const auto threads = size_t(std::clamp(QThread::idealThreadCount() - 1, 1, kMostThreads));
    const size_t helpers = std::min(count, threads) - 1;
    std::vector<std::thread> started;
    started.reserve(helpers);
    try {
        for (size_t i = 0; i < helpers; ++i)
            started.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads, the same work.
    }
    work();
    for (std::thread& thread : started)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

// Whether every character of `text` is ASCII, looked at four at a time.
bool isAscii(const QString& text)
{
    const QChar* const units = text.constData();
    const qsizetype size = text.size();
    qsizetype at = 0;
    uint64_t high = 0;
    for (; at + 4 <= size; at += 4) {
        uint64_t word = 0;
        std::memcpy(&word, units + at, sizeof word);
        high |= word & 0xFF80FF80FF80FF80ull;
    }
    for (; at < size; ++at)
        high |= units[at].unicode() & 0xFF80u;
    return high == 0;
}

// forEachPicture() over a document or a document read only.
template <class State, class Visit>
void eachPicture(State& state, const Visit& visit)
{
    const ZeltoJsonPath root;
    const auto product = [&](auto& item, const ZeltoJsonPath& at) { visit(item.image, at.member("image")); };
    const auto order = [&](auto& held, const ZeltoJsonPath& at) {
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

// A picture's text as the reader holds it: its UTF-8 bytes, in the reader's
// copy of the document (or its unescaped strings) while the document is read.
struct ReadImage {
    std::string_view utf8;
};

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ReadImage& value)
{
    if (json.type() != JsonValue::Type::String)
        ZeltoJsonRead::failType(path);
    value.utf8 = json.string();
}

// An entry read as Entry is, its picture not yet made into text.
struct ReadEntry {
    QString id;
    std::optional<ReadImage> image;
};

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ReadEntry& value)
{
    ZeltoJsonRead::object(json, path, {{"id", value.id}, {"image", value.image}});
}

}  // namespace

bool isInline(const QString& image)
{
    return image.startsWith(QLatin1String("data:"));
}

namespace {

QString keepId(const QString& image, QString id)
{
    IdCache& cache = idCache();
    const std::lock_guard lock(cache.mutex);
    if (cache.known.size() >= kSweepAbove)
        std::erase_if(cache.known, [](const auto& entry) { return entry.second.image.isDetached(); });
    cache.known.insert_or_assign(image.constData(), IdCache::Known{image, id});
    return id;
}

QString idOfUtf8(std::string_view utf8)
{
    return ZeltoBase64::urlEncodedText(ZeltoCrypto::sha256(utf8));
}

}  // namespace

QString idOf(const QString& image)
{
    IdCache& cache = idCache();
    {
        const std::lock_guard lock(cache.mutex);
        const auto found = cache.known.find(image.constData());
        if (found != cache.known.end() && found->second.image.size() == image.size())
            return found->second.id;
    }
    const QByteArray utf8 = image.toUtf8();
    return keepId(image, idOfUtf8(std::string_view(utf8.constData(), size_t(utf8.size()))));
}

void noteId(const QString& image, std::string_view utf8)
{
    keepId(image, idOfUtf8(utf8));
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
    // A photo's text is ASCII: made into bytes at once and written as bytes,
    // which the writer takes eight at a time, rather than a character at a
    // time (a fifth of a restore's storing of megabytes of photos).
    if (image.size() >= qsizetype(kLongPicture) && isAscii(image)) {
        const QByteArray bytes = image.toLatin1();
        json.string(std::string_view(bytes.constData(), size_t(bytes.size())));
    } else {
        json.string(image);
    }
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

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, Entries& value)
{
    // Read as Entry is, with the same refusals; a long picture's bytes
    // stay where the reader holds them until the member is read.
    std::vector<ReadEntry> read;
    ZeltoJsonRead::into(json, path, read);
    value.list.clear();
    value.list.resize(read.size());
    std::vector<size_t> longOnes;
    for (size_t index = 0; index < read.size(); ++index) {
        Entry& entry = value.list[index];
        entry.id = std::move(read[index].id);
        if (!read[index].image)
            continue;
        const std::string_view utf8 = read[index].image->utf8;
        if (utf8.size() >= kLongPicture)
            longOnes.push_back(index);
        else
            entry.image = ZeltoMemory::textFromUtf8(utf8);
    }
    onSeveralThreads(longOnes.size(), [&](size_t at) {
        const size_t index = longOnes[at];
        value.list[index].image = ZeltoMemory::textFromUtf8(read[index].image->utf8);
    });
}

void takeIds(const ZeltoDemoState& state)
{
    std::vector<QString> pictures;
    std::unordered_set<const QChar*> seen;
    eachPicture(state, [&](const std::optional<QString>& image, const ZeltoJsonPath&) {
        if (image && isInline(*image) && seen.insert(image->constData()).second)
            pictures.push_back(*image);
    });
    onSeveralThreads(pictures.size(), [&](size_t index) { idOf(pictures[index]); });
}

QString standIn(size_t number)
{
    return QString::fromLatin1(kStandInPrefix) + QString::number(number);
}

void putBack(ZeltoDemoState& state, const std::function<QString(size_t number)>& text)
{
    const QString prefix = QString::fromLatin1(kStandInPrefix);
    // The numbers in the order first met, and where each stands.
    std::vector<size_t> numbers;
    std::unordered_map<size_t, size_t> slotOf;
    std::vector<std::pair<std::optional<QString>*, size_t>> places;
    eachPicture(state, [&](std::optional<QString>& image, const ZeltoJsonPath&) {
        if (!image || !image->startsWith(prefix))
            return;
        bool ok = false;
        const size_t number = size_t(QStringView(*image).mid(prefix.size()).toULongLong(&ok));
        if (!ok)
            return;
        const auto [found, added] = slotOf.try_emplace(number, numbers.size());
        if (added)
            numbers.push_back(number);
        places.emplace_back(&image, found->second);
    });
    std::vector<QString> texts(numbers.size());
    onSeveralThreads(numbers.size(), [&](size_t slot) { texts[slot] = text(numbers[slot]); });
    for (const auto& [image, slot] : places)
        *image = texts[slot];
}

void forEachPicture(ZeltoDemoState& state,
                    const std::function<void(std::optional<QString>& image, const ZeltoJsonPath& path)>& visit)
{
    eachPicture(state, visit);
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
