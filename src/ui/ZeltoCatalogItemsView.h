#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>

#include "ui/ZeltoCatalogDensity.h"
#include "ui/ZeltoCatalogItem.h"
#include "ui/ZeltoCatalogReflectionColor.h"

class QAbstractButton;
class ZeltoCatalogCard;
class ZeltoCatalogLocalPictures;
class ZeltoCatalogPictureSource;
class ZeltoCatalogRow;
class ZeltoSettingsStore;

// The catalog's articles as cards in as many columns as fit, or as a list of
// rows under a pinned header. Only the tiles on screen exist: scrolling
// hands the same few tiles to other articles, so fifty thousand articles
// cost no more widgets than a screenful. The grid follows the stored catalog
// density, and publishes the colours of the first four pictures on screen
// for the register surface. The keyboard takes the tiles as one Tab stop, the
// add button of the tile it last stood on, and moves over them with the
// arrows, Inicio, Fin, Re Pág and Av Pág as they lie; Return adds the
// tile's article as its button does.
class ZeltoCatalogItemsView final : public QAbstractScrollArea {
    Q_OBJECT

public:
    using OnAdd = std::function<void(const ZeltoCatalogItem&)>;
    using Items = std::shared_ptr<const std::vector<ZeltoCatalogItem>>;

    struct Options {
        bool useGrid = true;
        // The working order accepts articles now.
        bool canAdd = true;
        QString addButtonIdentifier = QStringLiteral("zelto-catalog-add-product");
        // The register look: register colours, larger cards, circular add
        // buttons, artwork that reflects its colour.
        bool connectedStyle = false;
        // The desktop's reduce-transparency and increased-contrast settings,
        // which stop the reflection. This system offers neither yet.
        bool reduceTransparency = false;
        bool increasedContrast = false;

        bool operator==(const Options&) const = default;
    };

    // A list narrower than this moves the availability under the name.
    static constexpr int kCompactListWidth = 487;

    // The density is read from `settings` (under its UI-testing key when
    // `uiTesting`) and followed while the view lives.
    ZeltoCatalogItemsView(OnAdd onAdd, ZeltoSettingsStore& settings, bool uiTesting, QWidget* parent = nullptr);

    // Shows `items` in their order.
    void setItems(std::vector<ZeltoCatalogItem> items, const Options& options);
    // Shows the articles of `items` at the positions `shown`, in that order:
    // a caller that keeps its articles in one list filters without copying
    // them.
    void setItems(Items items, std::vector<uint32_t> shown, const Options& options);

    // Where the tiles take their pictures from (not owned); without one, or
    // once it is gone, the local pictures (data URLs) are drawn.
    void setPictureSource(ZeltoCatalogPictureSource* source);

    qsizetype count() const { return qsizetype(m_shown.size()); }
    const ZeltoCatalogItem& item(qsizetype position) const { return (*m_items)[m_shown[size_t(position)]]; }
    const Options& options() const { return m_options; }
    ZeltoCatalogDensity density() const { return m_density; }
    // Whether the list has dropped its availability column.
    bool isCompactList() const { return !m_options.useGrid && m_compactList; }
    // The colours published now: at most four, in the order of the tiles.
    const ZeltoCatalogReflectionColors& reflections() const { return m_published; }

Q_SIGNALS:
    void reflectionsChanged(const ZeltoCatalogReflectionColors& colors);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct OnScreen {
        qsizetype position;
        QWidget* tile;
        // The article's id, which outlives a change of the articles.
        QString id;
    };

    ZeltoCatalogPictureSource* pictures() const;
    bool reflects() const;
    void relayout();
    void placeTiles();
    QWidget* newTile();
    void applyLook(QWidget* tile) const;
    void bindTile(QWidget* tile, const ZeltoCatalogItem& item) const;
    QRect tileRect(qsizetype position) const;
    QRect artworkRect(const OnScreen& shown) const;
    void releaseAll();
    void scheduleSampling();
    void sampleVisible();
    void publish(const ZeltoCatalogReflectionColors& colors);
    void showPicture(const QString& itemID);
    bool addable(qsizetype position) const;
    QAbstractButton* addButtonOf(const QWidget* tile) const;
    QAbstractButton* keyboardStop() const;
    void placeKeyboardStop();
    // The tile the key `key` leads to from the tile at `from`, or `from`
    // when it leads nowhere.
    qsizetype keyTarget(qsizetype from, int key) const;
    void moveKeyboardTo(qsizetype position);

    struct Reflection {
        QString identity;
        std::optional<ZeltoCatalogReflectionColor> color;
    };

    OnAdd m_onAdd;
    ZeltoSettingsStore& m_settings;
    bool m_uiTesting = false;
    ZeltoCatalogDensity m_density = ZeltoCatalogDensity::comfortable;
    Items m_items;
    std::vector<uint32_t> m_shown;
    Options m_options;
    ZeltoCatalogLocalPictures* m_localPictures = nullptr;
    QPointer<ZeltoCatalogPictureSource> m_pictures;
    QMetaObject::Connection m_pictureChanges;

    // Geometry of the current layout.
    bool m_compactList = false;
    int m_columns = 1;
    int m_spacing = 12;
    int m_tileHeight = 0;
    QWidget* m_header = nullptr;

    // The tile the keyboard stands on.
    qsizetype m_current = 0;
    bool m_movingKeyboard = false;

    std::vector<OnScreen> m_onScreen;
    std::vector<QWidget*> m_spare;
    bool m_tilesAreCards = true;

    QHash<QString, Reflection> m_reflections;
    ZeltoCatalogReflectionColors m_published;
    bool m_samplingQueued = false;
};
