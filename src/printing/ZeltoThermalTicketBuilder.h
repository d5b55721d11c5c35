#pragma once

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "printing/ZeltoThermalProfile.h"

// The fixed-pitch layout every ticket is built with: it wraps, centres and
// right-aligns text in the profile's columns, transcodes it to the profile's
// single-byte code page and frames the body with the initialise, code-page,
// print-area, logo, feed and cut commands, within hard size limits. Widths
// are Unicode scalars of sanitized text, which `encode` prints one byte each.
// Every operation throws ZeltoError::invalid; a builder that threw is dropped.
class ZeltoThermalTicketBuilder {
public:
    static constexpr qsizetype kMaxTextBytes = 65'500;
    static constexpr qsizetype kMaxBodyBytes = 65'500;
    static constexpr qsizetype kMaxTicketBytes = 65'536;
    static constexpr qsizetype kMaxLegacyTicketBytes = 6'144;
    static constexpr int64_t kMaxLegacyRows = 180;

    explicit ZeltoThermalTicketBuilder(const ZeltoThermalProfile& profile);

    int64_t columns() const { return m_columns; }
    const ZeltoThermalProfile& profile() const { return m_profile; }

    // One row already laid out.
    void append(const QString& line);
    void text(const QString& text, bool centered = false);
    void center(const QString& text) { this->text(text, true); }
    void divider();
    // The right text ends in the last column; a left text too long for its
    // column wraps and only its last line carries the right text.
    void row(const QString& left, const QString& right);
    void amount(const QString& label, int64_t cents);
    void bold(bool on);
    QByteArray finish(const std::optional<QByteArray>& logo) const;

    static QStringList wrap(const QString& text, int64_t columns);
    // Canonical composition, control characters but the line feed as spaces.
    static QString sanitize(const QString& text);
    QByteArray encode(const QString& text) const;

    // "El comprobante supera el largo permitido del ticket térmico. …"
    [[noreturn]] static void failSize();

    // The closing lines every ticket shares.
    static const QString kTagline;
    static const QString kVendorAddress;

private:
    ZeltoThermalProfile m_profile;
    bool m_legacy;
    int64_t m_columns;
    QByteArray m_body;
    int64_t m_rows = 0;
};
