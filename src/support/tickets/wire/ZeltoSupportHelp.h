#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "domain/ZeltoJsonRecord.h"

// The help centre's reply: its categories and the articles found.
struct ZeltoSupportHelp {
    struct Category {
        QString documentId;
        QString name;
        QString slug;

        bool operator==(const Category&) const = default;
    };
    struct Article {
        QString documentId;
        QString title;
        std::optional<QString> excerpt;
        std::optional<QString> content;
        std::optional<Category> category;

        bool operator==(const Article&) const = default;
    };

    std::vector<Category> categories;
    std::vector<Article> articles;

    // The whole body, or ZeltoError::storage / JsonError.
    static ZeltoSupportHelp decode(const QByteArray& body);

    bool operator==(const ZeltoSupportHelp&) const = default;
};

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportHelp& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportHelp::Category& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportHelp::Article& value);

// The contact channels the service publishes; the program holds none of
// its own.
struct ZeltoSupportContact {
    QString email;
    QString hours;
    std::optional<QString> whatsapp;
    std::optional<QString> commercialEmail;

    static ZeltoSupportContact decode(const QByteArray& body);

    // "mailto:" and the address when it looks like one, else nothing.
    static std::optional<QUrl> emailURL(const QString& address);
    // A link of the messaging service as it stands, or its chat link for a
    // phone number of 8 to 15 digits; nothing for anything else.
    static std::optional<QUrl> whatsAppURL(const QString& value);

    bool operator==(const ZeltoSupportContact&) const = default;
};

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportContact& value);

// The service's public status page.
QUrl zeltoSupportStatusPage();
