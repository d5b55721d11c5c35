#include "connected/session/ZeltoConnectedCashError.h"

ZeltoConnectedCashError::ZeltoConnectedCashError(Case kind) : m_case(kind), m_what(description().toStdString()) {}

QString ZeltoConnectedCashError::description() const
{
    switch (m_case) {
    case Case::invalidResponse:
        return QStringLiteral("Quembino devolvió datos de caja incompletos o de otro turno.");
    }
    return {};
}
