#pragma once

#include <array>

#include <QByteArray>
#include <QString>

// The pictures packaged with the program for the demonstration's articles,
// stored in an article's image under their names ("americano", …). Only
// these names ever stand for a picture: a name from a document is looked up
// here, never opened as a path.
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
// The packaged PNG bytes of that name; empty for any other text.
QByteArray bytes(const QString& name);

}  // namespace ZeltoSamplePictures
