/*
 * Keeps the density choice in the settings as a short text and tells open views when it is stored.
 * store() writes and then signals through one shared object; a function given to watch() receives
 * no value and is expected to read the choice again with stored().
 */
#include "ui/ZeltoCatalogDensity.h"

#include <QObject>

#include "platform/ZeltoSettings.h"

namespace {

// Indexed by the enum's numeric value, so the order has to follow its declaration.
constexpr std::array<std::string_view, 2> kCatalogDensityRaws{"comfortable", "compact"};

// Tells the open catalogs that the stored density changed: the settings store
// itself has no change notice.
class DensityNotifier final : public QObject {
    Q_OBJECT

public:
    static DensityNotifier& instance()
    {
        // Created at the first call and shared by all callers, which is how store() reaches
        // catalogs it does not know.
        static DensityNotifier notifier;
        return notifier;
    }

Q_SIGNALS:
    void changed();
};

}  // namespace

std::string_view rawValue(ZeltoCatalogDensity density)
{
    return kCatalogDensityRaws[size_t(density)];
}

template <> std::optional<ZeltoCatalogDensity> fromRaw<ZeltoCatalogDensity>(std::string_view raw)
{
    return rawLookup<ZeltoCatalogDensity>(kCatalogDensityRaws, raw);
}

namespace ZeltoCatalogDensities {

QString label(ZeltoCatalogDensity density)
{
    return density == ZeltoCatalogDensity::compact ? QStringLiteral("Compacto") : QStringLiteral("Cómodo");
}

QString preferenceKey(bool uiTesting)
{
    return ZeltoSettings::key(QStringLiteral("zelto.catalog.density"), uiTesting);
}

ZeltoCatalogDensity stored(const ZeltoSettingsStore& settings, bool uiTesting)
{
    // The string view below points into this array, so it needs a name that outlives the lookup.
    const QByteArray utf8 = settings.stringValue(preferenceKey(uiTesting)).toUtf8();
    return fromRaw<ZeltoCatalogDensity>(std::string_view(utf8.constData(), size_t(utf8.size())))
        .value_or(ZeltoCatalogDensity::comfortable);
}

void store(ZeltoSettingsStore& settings, bool uiTesting, ZeltoCatalogDensity density)
{
    const std::string_view raw = rawValue(density);
    settings.setValue(preferenceKey(uiTesting), QString::fromLatin1(raw.data(), qsizetype(raw.size())));
    // Signalled after the write, because listeners read the store again. It is also sent when the
    // same choice is stored twice.
    Q_EMIT DensityNotifier::instance().changed();
}

QMetaObject::Connection watch(QObject* context, std::function<void()> changed)
{
    return QObject::connect(&DensityNotifier::instance(), &DensityNotifier::changed, context, std::move(changed));
}

}  // namespace ZeltoCatalogDensities

#include "ZeltoCatalogDensity.moc"
