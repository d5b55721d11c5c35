#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "platform/JsonStreamReader.h"
#include "platform/JsonStreamWriter.h"

struct ZeltoDemoState;
struct ZeltoJsonPath;

// A photo given inline (a "data:" URL of up to a few megabytes) is held once
// by a local business document, however many products and order lines carry
// it: each of them names it by a reference, "zelto-picture:" and its id, and
// the document lists every picture it references once, by id, in its last
// member, "pictures": [{"id": …, "image": …}, …] in ascending order of id.
// The id is the unpadded base64url SHA-256 of the picture's text, so a
// picture has the same id in every document and a record's text does not
// depend on the rest of the document. Documents of earlier versions hold
// their pictures inline and read as they are; a picture name (one packaged
// with the program) always stays inline.
namespace ZeltoDemoPictures {

constexpr std::string_view kMember = "pictures";
constexpr std::string_view kReferencePrefix = "zelto-picture:";

// The pictures of a document by id.
using Table = std::map<QString, QString>;

// Whether `image` is a picture held by reference (a "data:" URL).
bool isInline(const QString& image);
// Its id. Taken once for each text in memory while anything holds it, so a
// document that shares one photo among its records hashes it once.
QString idOf(const QString& image);
// Takes the id of `image` from `utf8`, its text in UTF-8, which a caller
// that made the text from those bytes still has: idOf() then finds it
// without making them again.
void noteId(const QString& image, std::string_view utf8);

// While one lives on a thread, writeJson() of a product there writes an
// inline picture as its reference and notes it here (in the innermost one).
class Collector {
public:
    Collector();
    ~Collector();
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    const Table& pictures() const { return m_pictures; }
    Table take() { return std::move(m_pictures); }

private:
    friend void writeImage(JsonStreamWriter& json, const QString& image);
    Table m_pictures;
    Collector* m_outer;
};

// A product's "image" value: its reference inside a Collector, the text
// itself otherwise.
void writeImage(JsonStreamWriter& json, const QString& image);

// How an entry's picture is written: the picture's text by default, or what
// a caller puts in its place (a name it resolves itself).
using ImageText = std::function<QString(const QString& id, const QString& image)>;

// One entry of the member, exactly as the document holds it.
std::string entryText(const QString& id, const QString& image);
// The entry of a picture left out (ZeltoDemoRepository::loadWithoutPictures):
// its id, and null for its picture.
std::string leftOutEntryText(const QString& id);
// The member, after the document's other members; nothing when `pictures`
// is empty.
void writeMember(JsonStreamWriter& json, const Table& pictures, const ImageText& imageText = {});
// For a writer that puts the member together from its entries' texts: what
// takes the place of the document's closing brace before the first entry,
// what goes between two entries, and what closes the member and the
// document after the last.
constexpr std::string_view kMemberOpening = ",\"pictures\":[";
constexpr std::string_view kEntrySeparator = ",";
constexpr std::string_view kMemberClosing = "]}";

// An entry as read. A picture left out of the document's bytes (see
// ZeltoDemoRepository::loadWithoutPictures) reads as none.
struct Entry {
    QString id;
    std::optional<QString> image;
};
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, Entry& value);

// The member as read. Its photos (megabytes each, made into text of two
// bytes a character, most of a document's reading) are made on several
// threads at once once the member is read, rather than one after another
// as they come.
struct Entries {
    std::vector<Entry> list;
};
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, Entries& value);

// Takes the id of every picture of `state` held by reference, on several
// threads at once, so that a writer that stores them all (a restored
// business) finds each id taken.
void takeIds(const ZeltoDemoState& state);

// Puts each picture of `entries` in place of its references in `state`, one
// text shared by all of them. Throws ZeltoError::storage naming the first
// reference no entry holds.
void resolve(ZeltoDemoState& state, const std::vector<Entry>& entries);

// A picture a reader was not given (a copy of a document made by
// ZeltoDemoStoredDocument::copyWithStandIns) reads as this text and its
// number, which no other picture of that copy can be, until putBack().
constexpr std::string_view kStandInPrefix = "zelto-left-out:";
QString standIn(size_t number);
// Puts in place of every stand-in in `state` the text `text` makes of its
// number, once for each number however many records share it; texts of
// photos are made on several threads at once. What `text` throws passes on,
// once all are made, and `state` is then left as it was.
void putBack(ZeltoDemoState& state, const std::function<QString(size_t number)>& text);

// Calls `visit` with every product picture of `state` and its place: the
// catalog's and those of the lines of every order the document holds.
void forEachPicture(ZeltoDemoState& state,
                    const std::function<void(std::optional<QString>& image, const ZeltoJsonPath& path)>& visit);

}  // namespace ZeltoDemoPictures
