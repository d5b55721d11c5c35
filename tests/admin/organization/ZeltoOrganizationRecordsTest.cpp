/*
 * These tests pin the plain value rules of the organization screens without a service or network:
 * cleaning and checking text, validating branch, register and operator drafts, deciding whether a
 * member may be edited, and the labels and messages shown to the user. Drafts are checked through
 * `refusalOf`, which turns a thrown refusal into a comparable case. Most tests are tables in which
 * a row differs from a good value in one respect, often right at a limit. The time is passed in
 * where it matters, so results do not depend on the day of the run.
 */
#include <functional>

#include <QTimeZone>

#include <gtest/gtest.h>

#include "admin/organization/ZeltoOrganizationAdminError.h"
#include "admin/organization/ZeltoOrganizationAdminValue.h"
#include "admin/organization/ZeltoOrganizationBranchDraft.h"
#include "admin/organization/ZeltoOrganizationInvitation.h"
#include "admin/organization/ZeltoOrganizationMember.h"
#include "admin/organization/ZeltoOrganizationOperatorDraft.h"
#include "admin/organization/ZeltoOrganizationRegisterDraft.h"

namespace {

using Error = ZeltoOrganizationAdminError;
using Case = ZeltoOrganizationAdminError::Case;
using Role = ZeltoOrganizationOperatorRole;
using namespace ZeltoOrganizationAdminValue;

// What validation answers: the cleaned value's text, or the refusal.
template <typename Validate>
std::optional<Case> refusalOf(Validate&& validate)
{
    try {
        validate();
        // Passing is `std::nullopt`, and the cleaned value is dropped; tests that care about it
        // call the validation directly.
        return std::nullopt;
    } catch (const Error& error) {
        // Only this error type is turned into a case. Anything else that is thrown escapes and
        // fails the test.
        return error.kind();
    }
}

// A draft with just a name. With "Centro" it validates as it stands, which makes it the base for
// the rows below.
ZeltoOrganizationBranchDraft branch(QString name)
{
    ZeltoOrganizationBranchDraft draft;
    draft.name = std::move(name);
    return draft;
}

// `clean` trims the ends, `normalized` also lowers the case for comparing, and `identifier` and
// `name` only answer whether a text is acceptable.
TEST(OrganizationValues, ValueRules)
{
    EXPECT_EQ(clean(std::nullopt), "");
    // The ends carry an em space, a tab, a next-line control character and a line feed, so
    // trimming has to know more than ASCII blanks.
    EXPECT_EQ(clean(QString::fromUtf8("\u2003\t Centro \u0085\n")), "Centro");
    // Lowering reaches accented capitals and keeps the accent: "Á" becomes "á", not "a".
    EXPECT_EQ(normalized(QStringLiteral("  ÁRBOL Sur ")), QString::fromUtf8("árbol sur"));
    EXPECT_TRUE(identifier(QStringLiteral("branch-1_A")));
    EXPECT_FALSE(identifier(QString()));
    // With the 200 below, this fixes the limit: 200 characters pass and 201 do not.
    EXPECT_FALSE(identifier(QString(201, u'a')));
    EXPECT_TRUE(identifier(QString(200, u'a')));
    EXPECT_FALSE(identifier(QStringLiteral("a b")));
    EXPECT_FALSE(identifier(QStringLiteral("a/b")));
    // A letter outside ASCII is refused even though it is a letter.
    EXPECT_FALSE(identifier(QString::fromUtf8("sucursal-ñ")));
    EXPECT_TRUE(name(QStringLiteral("Ab")));
    EXPECT_FALSE(name(QStringLiteral("A")));
    EXPECT_FALSE(name(QString(101, u'a')));
    // Control characters and invisible ones such as the zero-width joiner are refused inside a
    // name, where trimming the ends does not remove them.
    EXPECT_FALSE(name(QStringLiteral("A\tB")));
    EXPECT_FALSE(name(QString::fromUtf8("A\u200dB")));
}

TEST(OrganizationDrafts, BranchEdgeCases)
{
    struct Row {
        const char* name;
        std::function<void(ZeltoOrganizationBranchDraft&)> fill;
        bool accepted;
    };
    // Blanks around a value and lower case are forgiven because validation cleans them first: "
    // Ab  " counts as two characters and " mx " as a country. A wrong shape is not repaired, so a
    // colour without its # or with three digits is refused. A country takes two or three letters.
    const std::vector<Row> rows = {
        {"one character", [](auto& d) { d.name = "A"; }, false},
        {"101 units", [](auto& d) { d.name = QString(101, u'x'); }, false},
        {"two characters in spaces", [](auto& d) { d.name = "  Ab  "; }, true},
        {"a tab inside", [](auto& d) { d.name = "Sur\tNorte"; }, false},
        {"a zero-width joiner inside", [](auto& d) { d.name = QString::fromUtf8("Sur\u200dNorte"); }, false},
        {"colour mixed case", [](auto& d) { d.color = "#aB12eF"; }, true},
        {"colour without #", [](auto& d) { d.color = "336699"; }, false},
        {"three-digit colour", [](auto& d) { d.color = "#369"; }, false},
        {"colour with g", [](auto& d) { d.color = "#33669g"; }, false},
        {"country in lower case", [](auto& d) { d.address.country = " mx "; }, true},
        {"three capitals", [](auto& d) { d.address.country = "MEX"; }, true},
        {"one letter", [](auto& d) { d.address.country = "M"; }, false},
        {"four letters", [](auto& d) { d.address.country = "MEXI"; }, false},
        {"a digit", [](auto& d) { d.address.country = "M1"; }, false},
        {"phone of 41", [](auto& d) { d.phone = QString(41, u'5'); }, false},
        {"street of 251", [](auto& d) { d.address.street = QString(251, u's'); }, false},
        {"postal code of 21", [](auto& d) { d.address.postal_code = QString(21, u'1'); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh, valid draft for each row, so a refusal comes from the field that `fill`
        // touched.
        ZeltoOrganizationBranchDraft draft = branch("Centro");
        row.fill(draft);
        // Validation hands back a cleaned copy; comparing with this one shows that what the user
        // typed is not rewritten, whether the draft passes or not.
        const ZeltoOrganizationBranchDraft before = draft;
        const auto refusal = refusalOf([&] { draft.validated(); });
        EXPECT_EQ(refusal, row.accepted ? std::nullopt : std::optional(Case::invalidFields));
        EXPECT_EQ(draft, before) << "the caller's draft is untouched";
    }
    ZeltoOrganizationBranchDraft typed = branch("  Ab  ");
    // Starts from an address whose members are unset, to see that validation fills them in.
    typed.address = ZeltoOrganizationAddress();
    typed.address.country = " mx ";
    const auto valid = typed.validated();
    EXPECT_EQ(valid.name, "Ab");
    EXPECT_EQ(valid.address.country, "MX");
    // Compared with an empty text, an unset member would fail, so this tells "present and empty"
    // from "missing".
    EXPECT_EQ(valid.address.street, QString()) << "every member present after validation";
    EXPECT_TRUE(valid.address.city.has_value() && valid.address.state && valid.address.postal_code);
}

TEST(OrganizationDrafts, RegisterAndOperatorEdgeCases)
{
    // The name is always a good one, so the refusal depends on the code and the branch id.
    const auto registerRefusal = [](QString code, QString branchID) {
        return refusalOf([&] { ZeltoOrganizationRegisterDraft{"Caja 3", code, branchID}.validated(); });
    };
    // A code may be empty or up to 40 characters long; 41 is too many, and an underscore is not
    // allowed.
    EXPECT_EQ(registerRefusal(QString(40, u'A'), "branch-1"), std::nullopt);
    EXPECT_EQ(registerRefusal("", "branch-1"), std::nullopt);
    EXPECT_EQ(registerRefusal("CAJA_3", "branch-1"), Case::invalidFields);
    EXPECT_EQ(registerRefusal(QString(41, u'A'), "branch-1"), Case::invalidFields);
    // The code is harmless in these two; the blank and the accent in the branch id are what
    // `identifier` refuses as well.
    EXPECT_EQ(registerRefusal("C-3", "branch 1"), Case::invalidFields);
    EXPECT_EQ(registerRefusal("C-3", QString::fromUtf8("sucursal-é")), Case::invalidFields);

    const auto operatorRefusal = [](Role role, QStringList ids) {
        return refusalOf([&] { ZeltoOrganizationOperatorDraft{role, ids, std::nullopt}.validated(); });
    };
    // The same two branches are refused for sales and accepted for a supervisor, so the role
    // decides how many are allowed.
    EXPECT_EQ(operatorRefusal(Role::sales, {"b-2", "b-1"}), Case::invalidFields);
    EXPECT_EQ(operatorRefusal(Role::supervisor, {"b-2", "b-1"}), std::nullopt);
    // The ids come back sorted, whatever order they were given in.
    EXPECT_EQ((ZeltoOrganizationOperatorDraft{Role::supervisor, {"b-2", "b-1"}, true}.validated().branchIDs),
              (QStringList{"b-1", "b-2"}));
    EXPECT_EQ(operatorRefusal(Role::supervisor, {"b-1", "b-1"}), Case::invalidFields);
    // Ids b-0 to b-100 make 101 and are refused; taking the last one off leaves 100, which pass.
    QStringList many;
    for (int i = 0; i < 101; ++i)
        many.append(QStringLiteral("b-%1").arg(i));
    EXPECT_EQ(operatorRefusal(Role::supervisor, many), Case::invalidFields);
    many.removeLast();
    EXPECT_EQ(operatorRefusal(Role::supervisor, many), std::nullopt);
    EXPECT_EQ(operatorRefusal(Role::supervisor, {}), Case::invalidFields);

    EXPECT_EQ(ZeltoOrganizationOperatorDraft::validatedEmail(" Ana.Luz@Ejemplo.MX "), "ana.luz@ejemplo.mx");
    // 243 letters and the 11 characters of "@ejemplo.mx" give 254, the longest address accepted
    // here. The loop below puts one more "a" in front, and 255 is refused.
    const QString long255 = QString(243, u'a') + QStringLiteral("@ejemplo.mx");
    ASSERT_EQ(long255.size(), 254);
    EXPECT_EQ(refusalOf([&] { ZeltoOrganizationOperatorDraft::validatedEmail(long255); }), std::nullopt);
    // Besides the length: two @ signs, a domain without a dot, and a blank inside.
    for (const QString& bad : {QStringLiteral("a@b@c.mx"), QStringLiteral("ana@ejemplo"),
                               QString(QStringLiteral("a") + long255), QStringLiteral("ana luz@ejemplo.mx")})
        EXPECT_EQ(refusalOf([&] { ZeltoOrganizationOperatorDraft::validatedEmail(bad); }), Case::invalidFields)
            << bad.toStdString();
}

// The role goes both to the member and to its single access, so the two agree unless a test
// changes one. The user id is user-7, which is why "user-1" as the signed-in user means somebody
// else.
ZeltoOrganizationMember member(QString role)
{
    ZeltoOrganizationMember made;
    made.documentId = "m-1";
    made.role = role;
    made.user = {"user-7", std::nullopt, "Luz"};
    made.accessMemberships = {{"a-1", role, "branch-1", false}};
    return made;
}

// The service names roles in its own case ("ventas", "supervisor"): case,
// accents and blanks aside, sales and supervisors are editable; every
// other member says why not.
TEST(OrganizationRecords, MemberEditability)
{
    // Inside this test the name hides the `Case` alias for error cases. `locked` holds the
    // expected reason, or nothing when the member can be edited.
    struct Case {
        const char* name;
        ZeltoOrganizationMember member;
        const char* signedIn;
        std::optional<QString> locked;
    };
    const QString own = QStringLiteral("Es tu cuenta: otro administrador cambia tu acceso.");
    const QString otherRole = QStringLiteral("Su rol no es Ventas ni Supervisor: su acceso no se cambia desde aquí.");
    // Checked against user-1, so the flag alone has to lock the account; the row with user-7
    // covers the id alone.
    auto current = member("Ventas");
    current.isCurrentUser = true;
    auto admin = member("Supervisor");
    admin.hasAdminMembership = true;
    auto bare = member("ventas");
    bare.accessMemberships.clear();
    // Its own role is fine and only the second access is not, so each access has to be looked at,
    // not just the member's role.
    auto mixed = member("supervisor");
    mixed.accessMemberships.push_back({"a-2", "admin", "branch-2", false});
    // "ventas y caja" shows that the whole role has to match; a test on the beginning would let it
    // through.
    const Case cases[] = {
        {"Ventas", member("Ventas"), "user-1", std::nullopt},
        {"Supervisor", member("Supervisor"), "user-1", std::nullopt},
        {"ventas as the service writes it", member("ventas"), "user-1", std::nullopt},
        {"supervisor as the service writes it", member("supervisor"), "user-1", std::nullopt},
        {"capitals, an accent and blanks", member(QStringLiteral(" SUPERVISÓR ")), "user-1", std::nullopt},
        {"the signed-in user by id", member("ventas"), "user-7", own},
        {"the signed-in user by flag", current, "user-1", own},
        {"an administrative membership", admin, "user-1",
         QStringLiteral("Administra la empresa: su acceso no se cambia desde aquí.")},
        {"another role", member("contador"), "user-1", otherRole},
        {"a role that only begins like one", member("ventas y caja"), "user-1", otherRole},
        {"no access", bare, "user-1",
         QStringLiteral("No tiene acceso a ninguna sucursal que se pueda cambiar desde aquí.")},
        {"another role in one branch", mixed, "user-1",
         QStringLiteral("Tiene otro rol en alguna sucursal: su acceso no se cambia desde aquí.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.member.lockedBecause(c.signedIn), c.locked);
        // Ties the two answers together: a member is editable exactly when there is no reason
        // against it.
        EXPECT_EQ(c.member.isEditable(c.signedIn), !c.locked);
    }
    EXPECT_EQ(ZeltoOrganizationOperatorRoles::named("supervisor"), Role::supervisor);
    EXPECT_EQ(ZeltoOrganizationOperatorRoles::named("VENTAS"), Role::sales);
    // `named` forgives case for roles that come from the service, while `fromRaw` takes only the
    // exact stored form.
    EXPECT_EQ(ZeltoOrganizationOperatorRoles::fromRaw("ventas"), std::nullopt) << "a stored command stays exact";
}

TEST(OrganizationRecords, InvitationLabelsAtAFixedClock)
{
    const QDateTime now(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);
    struct Row {
        const char* status;
        std::optional<QString> expiresAt;
        const char* label;
    };
    // Around noon UTC, one second before is expired and 1.25 seconds after is still pending. 13:00
    // at +0200 is 11:00 UTC, hence expired although its clock time looks later. A date that cannot
    // be read, or none, leaves a pending invitation pending. Both spellings of cancelled share a
    // label with revoked, and an unknown status is shown as it came.
    const std::vector<Row> rows = {
        {"pending", QStringLiteral("2026-03-14T11:59:59Z"), "Vencida"},
        {"pending", QStringLiteral("2026-03-14T12:00:01.250Z"), "Pendiente"},
        {"pending", QStringLiteral("2026-03-14T13:00:00+0200"), "Vencida"},
        {"pending", QStringLiteral("mañana"), "Pendiente"},
        {"pending", std::nullopt, "Pendiente"},
        {"accepted", std::nullopt, "Aceptada"},
        {"expired", std::nullopt, "Vencida"},
        {"cancelled", std::nullopt, "Cancelada"},
        {"canceled", std::nullopt, "Cancelada"},
        {"revoked", std::nullopt, "Cancelada"},
        {"en revisión", std::nullopt, "en revisión"},
    };
    for (const Row& row : rows) {
        ZeltoOrganizationInvitation invitation{"i-1", "a@b.mx", "Ventas", QString::fromUtf8(row.status), row.expiresAt,
                                               std::nullopt};
        EXPECT_EQ(invitation.label(now), QString::fromUtf8(row.label))
            << row.status << " " << row.expiresAt.value_or("-").toStdString();
    }
}

TEST(OrganizationRecords, ErrorMessages)
{
    // 404 and 500 share the general text, while 401, 403 and 409 have their own, since the user
    // has to do something different there.
    EXPECT_EQ(Error::server(500).description(), Error::server(404).description());
    EXPECT_EQ(Error::server(404).description(), "Quembino no aceptó el cambio. Revisa los datos e inténtalo de nuevo.");
    EXPECT_EQ(Error::server(409).description(), "La configuración cambió. Consulta los datos actuales.");
    EXPECT_EQ(Error::server(401).description(), "La sesión venció. Vuelve a conectar tu cuenta.");
    EXPECT_EQ(Error::server(403).description(), "Tu cuenta perdió el permiso para realizar esta operación.");
    // Both are of the server kind, so equality has to take in the status; the service tests rely
    // on this to tell which read failed.
    EXPECT_NE(Error::server(401), Error::server(403));
    EXPECT_EQ(Error::make(Case::capacity).description(), "Tu suscripción alcanzó el límite de operadores.");
    EXPECT_EQ(Error::make(Case::pending).description(),
              "El cambio está pendiente de confirmación. Consulta el resultado antes de guardar otro.");
}

}  // namespace
