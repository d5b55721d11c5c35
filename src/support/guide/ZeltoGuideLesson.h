#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "support/guide/ZeltoGuideMode.h"
#include "ui/ZeltoSection.h"

// One lesson of the guide: a task of the register explained in a few
// numbered steps. `id` is a topic word and a slug ("register.quick-number");
// it names the viewed mark and the row's identifier, and nothing parses it.
struct ZeltoGuideLesson {
    QString id;
    QString title;
    QString summary;
    QStringList steps;
    // Never empty, without repeats, in declaration order.
    std::vector<ZeltoGuideMode> modes;
    // The section the lesson is about; none when its task is done elsewhere.
    std::optional<ZeltoSection> section;
    // Extra search words, lowercase.
    QStringList keywords;

    bool operator==(const ZeltoGuideLesson&) const = default;

    bool isAvailable(ZeltoGuideMode mode) const;
};
