/*
 * Builds the sale's errors and the Spanish sentence each one shows. The factories go through one
 * private constructor, which stores the sentence as UTF-8 so that what() can hand out a pointer
 * that lives as long as the error. Whatever changes the sentence after construction must therefore
 * refresh that copy, as notSent does.
 */
#include "connected/sale/wire/ZeltoConnectedSaleError.h"

// description() runs while the object is still being built and reads the case, code and reason, so
// m_what must stay declared after them. A code given with a case other than rejected is dropped.
ZeltoConnectedSaleError::ZeltoConnectedSaleError(Case kind, std::optional<QString> code)
    : m_case(kind), m_code(kind == Case::rejected ? std::move(code) : std::nullopt), m_what(description().toUtf8())
{
}

ZeltoConnectedSaleError ZeltoConnectedSaleError::rejected(std::optional<QString> code)
{
    return ZeltoConnectedSaleError(Case::rejected, std::move(code));
}

ZeltoConnectedSaleError ZeltoConnectedSaleError::notSent(std::optional<QString> because)
{
    ZeltoConnectedSaleError error(Case::notSent, std::nullopt);
    // An empty reason counts as none, which keeps the general sentence from being replaced by a
    // blank one.
    if (because && !because->isEmpty()) {
        error.m_because = std::move(because);
        error.m_what = error.description().toUtf8();
    }
    return error;
}

ZeltoConnectedSaleError ZeltoConnectedSaleError::make(Case kind)
{
    return ZeltoConnectedSaleError(kind, std::nullopt);
}

QString ZeltoConnectedSaleError::description() const
{
    switch (m_case) {
    case Case::rejected:
        // Only this code has its own sentence; another code, or none, gets the general refusal
        // below.
        if (m_code == QLatin1String("STOCK_INSUFFICIENT"))
            return QStringLiteral("Quembino rechazó la venta por existencias insuficientes. Actualiza el catálogo.");
        return QStringLiteral(
            "Quembino rechazó la solicitud. Revisa el turno y la cotización antes de volver a intentar.");
    case Case::unavailableProduct:
        return QStringLiteral("El producto requiere un identificador y tratamiento fiscal de Quembino. Actualiza el "
                              "catálogo antes de cobrar.");
    case Case::stockExceeded:
        return QStringLiteral("La cantidad supera las existencias que reporta el catálogo. Actualiza antes de cobrar.");
    case Case::shiftRequired:
        return QStringLiteral("Verifica el turno de la caja. Debe estar abierto para registrar o recuperar este cobro.");
    case Case::quoteChanged:
        return QStringLiteral(
            "Los importes de Quembino cambiaron. Vuelve a consultar y confirma el total actualizado.");
    case Case::quoteRequired:
        return QStringLiteral("Consulta y revisa el total de Quembino antes de cobrar.");
    case Case::cashInsufficient:
        return QStringLiteral("El efectivo recibido debe cubrir el total confirmado.");
    case Case::pending:
        return QStringLiteral(
            "Hay una venta pendiente en esta caja. Recupera la operación original antes de registrar otra.");
    case Case::busy:
        return QStringLiteral("Ya hay una operación en curso.");
    case Case::notSent:
        if (m_because)
            return *m_because;
        return QStringLiteral("La sesión o caja cambió antes del envío. Vuelve a verificar el turno.");
    case Case::unverified:
        return QStringLiteral("Zelto aún no pudo confirmar la venta. Recupera la operación original antes de "
                              "registrar otro cobro.");
    case Case::invalidResponse:
        return QStringLiteral(
            "Quembino devolvió una cotización o un comprobante que Zelto no pudo verificar.");
    }
    return {};
}

// An exception_ptr can only be inspected by rethrowing it, and it must not be null. Other failures
// give false, meaning that the write is not proven unsent.
bool ZeltoConnectedSaleError::isNotSent(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ZeltoConnectedSaleError& error) {
        return error.kind() == Case::notSent;
    } catch (...) {
        return false;
    }
}
