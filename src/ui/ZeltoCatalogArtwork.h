#pragma once

#include <QRect>
#include <QString>

class QPainter;
class QPalette;
struct ZeltoCatalogItem;
struct ZeltoCatalogPicture;

// The picture area of one catalog tile: the article's picture, or a
// placeholder symbol of its kind on a soft accent gradient. The finished
// artwork is kept as a pixmap by its content, so repainting a tile, or many
// tiles with the same placeholder, only copies it.
class ZeltoCatalogArtwork {
public:
    enum class Size { card, registerCard, denseCard, thumbnail, denseThumbnail };

    struct Metrics {
        // 0: all the width there is.
        int width = 0;
        int height = 0;
        int cornerRadius = 0;
        // Around a remote photo, which is fitted rather than cropped.
        int photoMargin = 0;
        int symbolSize = 0;
    };
    static Metrics metrics(Size size);

    // Where the artwork lies in the room it is given: centred, at its own
    // height and, for the thumbnails, its own width.
    static QRect frame(const QRect& room, Size size);

    // A subdued artwork (the register look) shows no gradient behind the
    // placeholder and sits on the register's control fill.
    static void paint(QPainter& painter, const QRect& room, const ZeltoCatalogItem& item,
                      const ZeltoCatalogPicture& picture, Size size, bool subdued, const QPalette& palette);
};
