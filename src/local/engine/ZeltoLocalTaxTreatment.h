#pragma once

#include "domain/ZeltoProduct.h"

// How the tax contained in a local article's price is treated.
struct ZeltoLocalTaxTreatment {
    enum class Kind { included, exempt };

    Kind kind = Kind::included;
    // The included rate; 0 for an exempt article.
    int64_t basisPoints = 0;

    static ZeltoLocalTaxTreatment included(int64_t basisPoints) { return {Kind::included, basisPoints}; }
    static ZeltoLocalTaxTreatment exempt() { return {Kind::exempt, 0}; }
    // Exempt when the article's details say so, else its rate.
    static ZeltoLocalTaxTreatment of(const ZeltoProduct& product);

    // Exempt, or a rate of 0 to 10 000 basis points.
    bool isValid() const;
    // The article under this treatment: exempt sets the rate to 0 and the
    // details' flag (creating default details); included sets the rate and
    // clears the flag of existing details.
    ZeltoProduct applying(const ZeltoProduct& product) const;
    // "Exento", "Tasa 0%", or the rate followed by "% incluido": whole
    // percents plainly ("16% incluido"), others with two decimals ("16.50%
    // incluido").
    QString title() const;

    bool operator==(const ZeltoLocalTaxTreatment&) const = default;
};
