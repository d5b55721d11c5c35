/*
 * Gives refused catalog reads one exception type, made through a named factory for each kind and
 * told apart by kind(). The kind determines the text, so it is the whole identity of an error for
 * comparing and hashing.
 */
#pragma once

#include <exception>
#include <string>

#include <QHashFunctions>
#include <QString>

#include "domain/ZeltoDescribedError.h"

// Why a catalog read was refused. The description is the Spanish sentence
// the catalog screens show unchanged; what() gives it in UTF-8.
class ZeltoConnectedCatalogError final : public ZeltoDescribedError {
public:
    enum class Case { invalidRequest, selectRegister, invalidResponse, scopeMismatch, incompleteCatalog, ambiguousScan };

    static ZeltoConnectedCatalogError invalidRequest() { return ZeltoConnectedCatalogError(Case::invalidRequest); }
    static ZeltoConnectedCatalogError selectRegister() { return ZeltoConnectedCatalogError(Case::selectRegister); }
    static ZeltoConnectedCatalogError invalidResponse() { return ZeltoConnectedCatalogError(Case::invalidResponse); }
    static ZeltoConnectedCatalogError scopeMismatch() { return ZeltoConnectedCatalogError(Case::scopeMismatch); }
    static ZeltoConnectedCatalogError incompleteCatalog() { return ZeltoConnectedCatalogError(Case::incompleteCatalog); }
    static ZeltoConnectedCatalogError ambiguousScan() { return ZeltoConnectedCatalogError(Case::ambiguousScan); }

    Case kind() const { return m_case; }
    QString description() const override;
    // Returns a pointer into the stored text, valid as long as this error object lives. Building
    // the text in the constructor leaves nothing here that could throw.
    const char* what() const noexcept override { return m_what.c_str(); }

    bool operator==(const ZeltoConnectedCatalogError& other) const { return m_case == other.m_case; }

private:
    explicit ZeltoConnectedCatalogError(Case kind);
    Case m_case;
    std::string m_what;
};

// Hashes the kind alone, in step with operator==; if equality ever takes in another field, equal
// errors must still hash alike.
inline size_t qHash(const ZeltoConnectedCatalogError& error, size_t seed = 0)
{
    return qHash(int(error.kind()), seed);
}
