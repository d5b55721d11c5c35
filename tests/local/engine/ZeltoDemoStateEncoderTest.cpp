/*
 * Checks that laying out a change from remembered entries gives the same pieces as laying out the
 * whole document afresh. The encoder first takes in a history of 300 sales; then each step edits
 * the state, raises its revision, matches the change against the remembered entries, compares the
 * layout with a new encoder's and remembers the result for the next step. One state and one
 * encoder run through the whole test, so a mistake in what is remembered can show up in later
 * steps.
 */
#include "local/engine/LocalTestSupport.h"
#include "local/engine/ZeltoDemoStateEncoder.h"

using namespace LocalTest;

namespace {

class ZeltoDemoStateEncoderTest : public Fixture {
protected:
    // A free local business with eight more products and `count` sales of
    // one to eight lines, so that pieces end at a sale's key and at their
    // size alike, in the open shift and a closed one.
    ZeltoDemoState history(int count)
    {
        ZeltoDemoState state = business(true);
        // sell() reads the catalog from index 4, up to 11 for a sale of eight lines, so these
        // products must be there before the first sale.
        for (int i = 0; i < 8; ++i)
            state.catalog.push_back(product(QStringLiteral("articulo-%1").arg(i).toLatin1().constData(), "Artículo",
                                            1'000 + 100 * i, std::nullopt));
        ZeltoShift closed = *state.activeShift;
        closed.id = QUuid::createUuid();
        closed.closure = ZeltoShift::Closure{ZeltoDate::now(clock), 50'000, 50'000, {}, std::nullopt};
        state.closedShifts = {closed};
        for (int i = 0; i < count; ++i)
            sell(state, 1 + i % 8);
        return state;
    }

    // A sale of `lines` lines put in front of the others.
    void sell(ZeltoDemoState& state, int lines)
    {
        ZeltoSale sale;
        sale.id = QUuid::createUuid();
        sale.order = ZeltoOrder::started(state.nextOrderNumber++, clock);
        for (int line = 0; line < lines; ++line)
            sale.order.lines.push_back(ZeltoOrderLine{state.catalog[4 + size_t(line)], 1, std::nullopt});
        sale.totals = ZeltoTotals(sale.order);
        sale.payment = cash(sale.totals.totalCents());
        sale.shiftID = state.activeShift->id;
        sale.createdAt = ZeltoDate::now(clock);
        // Newest first: a change that reports n new sales means the first n of this list.
        state.sales.push_front(sale);
    }
};

// Every piece of a layout: its bytes, where it ends and where it came from.
struct Pieces {
    std::vector<std::string> bytes;
    std::vector<size_t> cuts;
    std::vector<ZeltoDemoPieces::Source> sources;

    explicit Pieces(const ZeltoDemoStateEncoder::Laid& laid) : cuts(laid.cuts), sources(laid.sources)
    {
        // n cuts part the bytes into n + 1 pieces, so the last index equals the number of cuts.
        for (size_t index = 0; index <= laid.cuts.size(); ++index)
            bytes.push_back(laid.piece(index));
    }
    // Compares cuts and sources too, so the same bytes split at other places count as different.
    bool operator==(const Pieces&) const = default;
};

TEST_F(ZeltoDemoStateEncoderTest, AChangeLaysOutThePiecesALayoutOfTheWholeDocumentLaysOut)
{
    ZeltoDemoState state = history(300);
    ZeltoDemoStateEncoder encoder;
    {
        ZeltoDemoStateEncoder::Entries entries = encoder.match(state);
        encoder.layOut(state, entries);
        encoder.remember(std::move(entries), state.revision);
    }
    struct Case {
        const char* name;
        // Changes `state`; what the change did.
        std::function<ZeltoDemoRecordChanges(ZeltoDemoState& state)> change;
    };
    // Runs on across the cases, from 0 to 99, and the lambdas read it by reference. At step 20 the
    // second case adds sales of 3 and 8 lines.
    int step = 0;
    const std::vector<Case> cases = {
        {"a sale",
         [&](ZeltoDemoState& s) {
             sell(s, 1 + step % 8);
             // Names the revision the change starts from, before the loop raises it: the one last
             // given to remember().
             return ZeltoDemoRecordChanges{s.revision, {}, 1, true};
         }},
        {"two sales",
         [&](ZeltoDemoState& s) {
             sell(s, 1 + step % 3);
             sell(s, 8 - step % 5);
             return ZeltoDemoRecordChanges{s.revision, {}, 2, true};
         }},
        {"a line and no sale",
         [&](ZeltoDemoState& s) {
             s.order.lines = {ZeltoOrderLine{s.catalog[4], 1 + step, std::nullopt}};
             return ZeltoDemoRecordChanges{s.revision, {}, 0, true};
         }},
        {"a sale and a product's stock",
         [&](ZeltoDemoState& s) {
             sell(s, 2);
             *s.catalog[0].stock -= 1;
             return ZeltoDemoRecordChanges{s.revision, {0}, 1, true};
         }},
        {"a sale in another shift",
         [&](ZeltoDemoState& s) {
             // The closed shift is copied into the list before `open` is overwritten, and the sale
             // comes last so that it takes the new shift's id.
             ZeltoShift& open = *s.activeShift;
             open.closure = ZeltoShift::Closure{ZeltoDate::now(clock), 0, 0, {}, std::nullopt};
             s.closedShifts.insert(s.closedShifts.begin(), open);
             open = ZeltoShift{QUuid::createUuid(), ZeltoDate::now(clock), 50'000, {}, std::nullopt};
             sell(s, 3);
             return ZeltoDemoRecordChanges{s.revision, {}, 1, false};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 20; ++i, ++step) {
            const ZeltoDemoRecordChanges changes = c.change(state);
            ++state.revision;
            ZeltoDemoStateEncoder::Entries entries = encoder.match(state, changes);
            // Without this the comparison could pass on a full match that made no use of the
            // remembered entries.
            ASSERT_TRUE(entries.fromRemembered);
            const Pieces laid(encoder.layOut(state, entries));

            ZeltoDemoStateEncoder whole;
            ZeltoDemoStateEncoder::Entries all = whole.match(state);
            ASSERT_EQ(laid, Pieces(whole.layOut(state, all)));
            std::string joined;
            for (const std::string& piece : laid.bytes)
                joined += piece;
            EXPECT_EQ(joined, state.encode().toStdString());
            // Moves the entries away, so it must follow the layout, whose pieces `laid` has
            // already copied.
            encoder.remember(std::move(entries), state.revision);
        }
    }
}

}  // namespace
