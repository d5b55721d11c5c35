#pragma once

#include <optional>

#include <QWidget>

class ZeltoProductPhotoCache;
class ZeltoProductPhotoView;

// The signed-in person's round picture. Only an https address is ever
// fetched, through the photo cache's client and decode limits; any other
// address (http, file, data, a user part) and a picture that is loading or
// failed show the person symbol, without touching a file or the network.
class ZeltoConnectedAvatar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 42;

    // `cache` is the program's shared photo cache unless given.
    explicit ZeltoConnectedAvatar(const std::optional<QString>& image, QWidget* parent = nullptr,
                                  ZeltoProductPhotoCache* cache = nullptr);

    // Whether the address may be fetched: a lookup runs or ran for it.
    bool fetchesPicture() const { return m_photo != nullptr; }
    // Whether a picture is drawn now instead of the symbol.
    bool showsPicture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ZeltoProductPhotoView* m_photo = nullptr;
};
