#pragma once

#include <cstdint>
#include <functional>

#include <QString>

// What the quick-number bar shows for a typed number: the article's name,
// its unit price already formatted, and the action that adds a quantity of
// it to the order the bar was opened for (throws ZeltoError to refuse).
struct ZeltoQuickNumberItem {
    QString name;
    QString price;
    std::function<void(int64_t quantity)> add;
};
