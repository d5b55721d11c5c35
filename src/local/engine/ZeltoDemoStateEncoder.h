#pragma once

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "domain/ZeltoDemoPictures.h"
#include "domain/ZeltoDemoState.h"
#include "local/engine/ZeltoDemoPieces.h"
#include "local/engine/ZeltoDemoRecordChanges.h"
#include "local/engine/ZeltoUuidHash.h"

// Writes local business documents exactly as ZeltoDemoState::encode() does,
// but keeps the JSON of every sale and of every catalog product from one
// save to the next. A recorded sale never changes except for its
// cancellation, and most saves change one product or none, so a save encodes
// what changed and copies the text of all the rest, instead of rebuilding
// the whole history and every photo for every change. A kept text is reused
// only when its record equals the document's field by field. Records name
// their photos by reference (ZeltoDemoPictures): the pictures a document
// references are counted with its records, and laid out apart from it.
//
// A document just read from its file keeps the text it was read from (an
// adoption): the first change made from it lays its unchanged records out as
// they were stored, the text of each where it was read, instead of writing
// every record of the business again, and knows the pieces they fill for
// the stored ones without making or hashing them. Records that name a
// picture are written again all the same, so that the pictures the document
// references are always those its written records count.
//
// Shared by copies of one repository; safe to use from several threads.
class ZeltoDemoStateEncoder {
public:
    template <class Record>
    struct Kept {
        Record record;
        std::string json;
        // Where pieces may be cut depends on the record's key; its hash is
        // kept with its text rather than taken again on every save.
        size_t keyHash = 0;
        // The pictures its text references.
        ZeltoDemoPictures::Table pictures;
    };
    // How many of a document's records reference a picture.
    struct PictureUse {
        QString image;
        size_t records = 0;
    };
    // Where an entry's text is and its key's hash, noted side by side for
    // all the entries so that laying out a document walks these rather than
    // the entries themselves, spread over the heap. Size 0: not noted yet.
    struct Shape {
        const char* data = nullptr;
        size_t size = 0;
        size_t keyHash = 0;
    };
    struct LaidArray;
    // What a document was read from (ZeltoDemoStoredDocument::decodeKeeping):
    // its bytes (the listed pieces joined, the pictures' member in place of
    // the last one's closing brace), where its records began in them and
    // where each listed piece lies there, noted for the first change made
    // from it.
    struct Adoption {
        int64_t revision = 0;
        std::shared_ptr<const char[]> text;
        size_t size = 0;
        ZeltoDemoState::RecordPlaces places;
        // Each stored piece's offset in `text` and its size, in the list's
        // order.
        std::vector<std::pair<size_t, size_t>> pieces;
    };
    // Notes what the document stored as `adoption.revision` was read from.
    void adopt(Adoption&& adoption);
    // Forgets it: the file holds a document this encoder did not lay out.
    void forgetAdoption();

    // The kept entries of one document's products and sales, in the
    // document's order. The sales' are double-ended queues, as the
    // document's: a new sale is put in front of the others without moving
    // them. An entry may be null: a record whose text is where the document
    // was read (an adoption), only in its shape, which has its data.
    struct Entries {
        std::vector<std::shared_ptr<Kept<ZeltoProduct>>> products;
        std::deque<std::shared_ptr<Kept<ZeltoSale>>> sales;
        // The text the null entries' shapes point into, and how many of
        // each array's entries are null.
        std::shared_ptr<const char[]> adoptedText;
        size_t adoptedProducts = 0;
        size_t adoptedSales = 0;
        // Until its first layout, the adoption they were made from.
        std::shared_ptr<const Adoption> adoption;
        std::vector<Shape> productShapes;
        std::deque<Shape> saleShapes;
        // Made from the remembered entries by a change: every record it
        // does not name has the entry it had in the remembered document.
        bool fromRemembered = false;
        // The sales that change put in front of the remembered ones, whose
        // last layout then still holds all the others.
        size_t newSales = 0;
        // Whether that change kept the shifts, and the text of the closed
        // shifts as last laid out: a change that kept them places it again
        // rather than writing every shift.
        bool shiftsKept = false;
        std::shared_ptr<const std::string> closedShifts;
        // The pictures the records' texts reference, once `picturesCounted`:
        // a change counts only the records it replaced and added.
        std::map<QString, PictureUse> recordPictures;
        bool picturesCounted = false;
        // How the catalog and the sales (0 and 1) were laid out last, while
        // they are these very entries (but for `newSales`): a change that
        // left an array alone lays it out again by moving it, not by walking
        // its records, and one that put sales in front of the others lays
        // out only the new ones and those before the first piece they leave
        // as it was.
        std::array<std::shared_ptr<const LaidArray>, 2> laidArrays;
    };

    // Pairs each product and sale of the document with its kept entry, or a
    // new one.
    Entries match(const ZeltoDemoState& state);
    // The same for a document that `changes` made from the one last
    // remembered: the entries of that one, but for the changed products and
    // the new sales, without comparing a record. Without a remembered
    // document of the change's base revision, as match(state).
    Entries match(const ZeltoDemoState& state, const ZeltoDemoRecordChanges& changes);
    // Notes the entries of the document stored as `revision`, which the next
    // change made from it starts with.
    void remember(Entries&& entries, int64_t revision);
    // A document laid out in pieces but not written whole: runs of bytes
    // (of its skeleton, of kept texts, of commas) at their offsets, which
    // the encoder's kept entries and `skeleton` hold. Valid while the
    // entries it was laid out from are kept.
    struct Laid {
        struct Run {
            size_t at = 0;
            const char* data = nullptr;
            size_t size = 0;
        };
        // The runs of `runs` from `first` on, at `at`, each as far from it as
        // from the run `first` there: runs laid out for an earlier document
        // are shared with it rather than copied.
        struct Block {
            size_t at = 0;
            std::shared_ptr<const std::vector<Run>> runs;
            size_t first = 0;
        };
        // On the heap, so that the runs pointing into it survive a move.
        std::unique_ptr<const std::string> skeleton;
        std::vector<Block> blocks;
        size_t size = 0;
        // Where the document is cut into pieces (ascending offsets, 0 and
        // the end left out) and where each piece came from.
        std::vector<size_t> cuts;
        std::vector<ZeltoDemoPieces::Source> sources;
        // Laid out from an adoption: for each piece, the stored piece whose
        // bytes, where they were read, it is made of, if any. Empty
        // otherwise.
        std::vector<std::optional<size_t>> storedPieces;
        // The pictures the document references, which its bytes leave out:
        // they are stored apart, each once.
        ZeltoDemoPictures::Table pictures;

        std::vector<size_t> sizes() const;
        // The bytes of piece `index`.
        std::string piece(size_t index) const;
    };
    // The document exactly as ZeltoDemoState::encode() writes it but for its
    // "pictures" member, laid out;
    // keeps the products and sales for the next save. It is cut before each
    // member, and within the catalog and the sales before records chosen by
    // their key, so that a record added or removed moves no cut but its
    // neighbours', and after a piece of kPieceBytes: pieces that a small
    // change leaves mostly alike. The closed shifts' member is a piece of
    // its own (source array 2).
    Laid layOut(const ZeltoDemoState& state, Entries& entries);
    // The first cut among an array's records that a record's key makes
    // (wherever the record is, past the first): which of the array's cuts,
    // and the record it is before.
    struct KeyCut {
        size_t cut = 0;
        size_t record = 0;
    };
    // One array's records as laid out: their runs from the first record on,
    // in blocks, the cuts among them and the pieces' sources from the one the
    // array began in, all counted from the first record, its first key cut,
    // and what the layout before the array was like (the bytes since the
    // last cut, the source of the piece it began in), which must be the same
    // for it to be moved as it is.
    struct LaidArray {
        std::vector<Laid::Block> blocks;
        size_t records = 0;
        size_t size = 0;
        std::vector<size_t> cuts;
        std::optional<KeyCut> keyCut;
        std::vector<ZeltoDemoPieces::Source> sources;
        size_t sinceCut = 0;
        ZeltoDemoPieces::Source sourceBefore;
        bool beganMember = false;
    };

    // Calls `body` with the pieces last read from or written to the file (or
    // nothing), which a save compares its own with and replaces; one caller
    // at a time.
    template <class Body>
    auto withPieces(Body&& body)
    {
        const std::lock_guard lock(m_piecesMutex);
        return body(m_pieces);
    }

    // Whether record `index` of the catalog or the sales starts a piece,
    // `sinceCut` bytes after the last cut: a whole replacement cuts where a
    // save does, so the next save finds its pieces stored.
    static bool startsPiece(size_t index, size_t keyHash, size_t sinceCut);
    static size_t keyHash(const ZeltoProduct& product);
    static size_t keyHash(const ZeltoSale& sale);

private:
    // A piece of records ends once it holds about this many bytes.
    static constexpr size_t kPieceBytes = 32'768;
    // About one record in this many starts a piece.
    static constexpr size_t kRecordsPerPiece = 32;

    std::mutex m_mutex;
    std::unordered_map<QString, std::shared_ptr<Kept<ZeltoProduct>>> m_products;
    std::unordered_map<QUuid, std::shared_ptr<Kept<ZeltoSale>>, ZeltoUuidHash> m_sales;
    int64_t m_rememberedRevision = 0;
    std::optional<Entries> m_remembered;
    std::shared_ptr<const Adoption> m_adoption;
    std::mutex m_piecesMutex;
    std::optional<ZeltoDemoPieces::Layout> m_pieces;
};
