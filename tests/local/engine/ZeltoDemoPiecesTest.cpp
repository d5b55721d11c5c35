#include <gtest/gtest.h>

#include "local/engine/ZeltoDemoPieces.h"

namespace {

// A stored layout of `pieces`, in rows 11, 12, …: its bytes as a save keeps
// them, or only their digests as a read does.
ZeltoDemoPieces::Layout stored(const std::vector<std::string>& pieces, bool read)
{
    ZeltoDemoPieces::Layout layout;
    layout.revision = 1;
    for (size_t index = 0; index < pieces.size(); ++index) {
        layout.pieces.push_back(ZeltoDemoPieces::Piece{int64_t(11 + index), pieces[index].size()});
        if (read)
            layout.digests.push_back(ZeltoDemoPieces::digestOf(pieces[index]));
        else
            layout.bytes.push_back(pieces[index]);
    }
    layout.list = ZeltoDemoPieces::writeList(layout.pieces);
    return layout;
}

TEST(ZeltoDemoPiecesTest, APieceKeepsItsRowOnlyWhenItIsTheStoredOneWholeWhetherItsBytesWereKeptOrOnlyRead)
{
    // Pieces of a record start alike: the second changes past its first
    // hundred bytes, keeping its size; the third is the same.
    const std::string head(200, 'r');
    const std::vector<std::string> before = {"{\"version\":1,", head + "uno", head + "dos}"};
    const std::vector<std::string> after = {"{\"version\":1,", head + "UNO", head + "dos}"};
    for (const bool read : {false, true}) {
        SCOPED_TRACE(read ? "read" : "written");
        const ZeltoDemoPieces::Layout kept = stored(before, read);
        std::vector<size_t> sizes;
        for (const std::string& piece : after)
            sizes.push_back(piece.size());
        const ZeltoDemoPieces::Plan plan =
            ZeltoDemoPieces::plan(&kept, sizes, [&](size_t index) { return std::string_view(after[index]); });
        EXPECT_EQ(plan.write, (std::vector<bool>{false, true, false}));
        EXPECT_EQ(plan.pieces, (std::vector<ZeltoDemoPieces::Piece>{{11, 13}, {12, 203}, {13, 204}}));
        EXPECT_EQ(plan.repeats, (std::vector<size_t>{0, ZeltoDemoPieces::Plan::kNone, 2}));
        EXPECT_TRUE(plan.removed.empty());
    }
}

}  // namespace
