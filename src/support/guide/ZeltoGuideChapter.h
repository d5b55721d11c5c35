#pragma once

#include <vector>

#include <QString>

#include "support/guide/ZeltoGuideLesson.h"

// A chapter of the guide: a heading with its symbol over its lessons, in
// presentation order.
struct ZeltoGuideChapter {
    QString id;
    QString title;
    QString symbol;
    std::vector<ZeltoGuideLesson> lessons;

    bool operator==(const ZeltoGuideChapter&) const = default;
};
