#pragma once

#include <array>

#include <QImage>
#include <QString>

// The pictures packaged with the program for the demonstration's articles,
// stored in an article's image under their names ("americano", …).
namespace ZeltoSamplePictures {

struct Sample {
    const char16_t* label;
    const char* name;
};

// In the order the photo picker offers them.
constexpr std::array<Sample, 6> kAll{{{u"Café americano", "americano"},
                                      {u"Capuchino", "capuchino"},
                                      {u"Croissant", "croissant"},
                                      {u"Sándwich", "sandwich"},
                                      {u"Agua mineral", "agua"},
                                      {u"Latte", "latte"}}};

bool isSample(const QString& name);
// The picture of that name; null for any other text.
QImage image(const QString& name);

}  // namespace ZeltoSamplePictures
