/*
 * Builds the error value of the organization operations and picks its sentence. The case decides
 * the text, and for a server refusal the HTTP status refines it. The sentence is worked out once
 * in the constructor and kept as UTF-8 for what(), while description() derives it afresh from the
 * same two fields.
 */
#include "admin/organization/ZeltoOrganizationAdminError.h"

// A status given with any other case is dropped to 0, so two errors of such a case compare equal
// whatever number came along.
ZeltoOrganizationAdminError::ZeltoOrganizationAdminError(Case kind, int status)
    : m_case(kind), m_status(kind == Case::server ? status : 0)
{
    // Stored because what() returns a bare pointer, which needs bytes that live as long as the
    // error. The case and status are already initialized here, and description() reads both.
    m_what = description().toUtf8();
}

ZeltoOrganizationAdminError ZeltoOrganizationAdminError::server(int status)
{
    return ZeltoOrganizationAdminError(Case::server, status);
}

ZeltoOrganizationAdminError ZeltoOrganizationAdminError::make(Case kind)
{
    return ZeltoOrganizationAdminError(kind, 0);
}

QString ZeltoOrganizationAdminError::description() const
{
    switch (m_case) {
    case Case::server:
        // Only 401, 403 and 409 have their own sentence; a 500, for example, gets the general one
        // in default.
        switch (m_status) {
        case 401:
            return QStringLiteral("La sesión venció. Vuelve a conectar tu cuenta.");
        case 403:
            return QStringLiteral("Tu cuenta perdió el permiso para realizar esta operación.");
        case 409:
            return QStringLiteral("La configuración cambió. Consulta los datos actuales.");
        default:
            return QStringLiteral("Quembino no aceptó el cambio. Revisa los datos e inténtalo de nuevo.");
        }
    case Case::permission:
        return QStringLiteral("Solo un administrador puede gestionar sucursales, cajas y operadores.");
    case Case::scope:
        return QStringLiteral("La cuenta o la sucursal cambió. Abre de nuevo Cajas y operadores.");
    case Case::invalidResponse:
        return QStringLiteral("No se pudo verificar la configuración de esta empresa.");
    case Case::invalidFields:
        return QStringLiteral("Revisa los campos y las sucursales seleccionadas.");
    case Case::storage:
        return QStringLiteral("Zelto no pudo verificar el registro local de solicitudes.");
    case Case::busy:
        return QStringLiteral("Hay una operación de administración en curso.");
    case Case::pending:
        return QStringLiteral("El cambio está pendiente de confirmación. Consulta el resultado antes de guardar otro.");
    case Case::duplicateBranch:
        return QStringLiteral("Ya existe una sucursal con ese nombre.");
    case Case::duplicateRegister:
        return QStringLiteral("Ya existe una caja con ese nombre.");
    case Case::duplicateOperator:
        return QStringLiteral("El correo ya tiene acceso o una invitación pendiente.");
    case Case::protectedOperator:
        return QStringLiteral("Solo puedes modificar el acceso de otros operadores de Ventas o Supervisión.");
    case Case::separateChanges:
        return QStringLiteral("Guarda los permisos y la suspensión en acciones separadas.");
    case Case::reactivateFirst:
        return QStringLiteral("Reactiva al operador antes de cambiar su rol o sus sucursales.");
    case Case::noChanges:
        return QStringLiteral("Los permisos siguen iguales.");
    case Case::capacity:
        return QStringLiteral("Tu suscripción alcanzó el límite de operadores.");
    }
    // Reached only by a value outside the enumerators. With no default in the outer switch, a
    // compiler can warn when a new case has no sentence.
    return {};
}
