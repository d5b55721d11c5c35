/*
 * Turns the service's reply for one configuration section into editable texts, and those back into
 * the value tree a save sends. read() decodes and checks the reply, draft() writes its stored
 * numbers in edited units, and savedValues() lays the converted draft over the tree that was read
 * before it applies the rules that span fields. A dotted field key names a member one level down
 * in that tree; dotted() makes the split for currentValue() and savedValues().
 */
#include "admin/operations/ZeltoOperationSettingsSnapshot.h"

#include <set>

#include <QLocale>
#include <QRegularExpression>

#include "admin/operations/ZeltoOperationSettingsError.h"
#include "connected/session/ZeltoConnectedJson.h"

using Snapshot = ZeltoOperationSettingsSnapshot;
using Value = ZeltoOperationSettingsValue;
using Kind = ZeltoOperationSettingsKind;
using Section = ZeltoOperationSettingsSection;
using Error = ZeltoOperationSettingsError;
using namespace ZeltoConnectedJson;
namespace Sections = ZeltoOperationSettingsSections;

namespace {

// The key's parent and child, or none for a key without a dot.
std::optional<std::pair<QString, QString>> dotted(const QString& key)
{
    // Only the first dot splits, so a role whose own name has a dot stays whole:
    // "roleAutoApprovalBasisPoints.a.b" gives the parent and "a.b".
    const qsizetype dot = key.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return std::nullopt;
    return std::make_pair(key.left(dot), key.mid(dot + 1));
}

// The draft text of a stored number: edited units, plain notation.
QString numberText(const ZeltoDecimal& stored, Kind kind, bool comma)
{
    // The negative shift undoes the scaling: 1250 stored for money is 12.5 pesos, while an integer
    // shifts by 0.
    const auto edited = stored.shifted(-scalePlaces(kind));
    QString text = QString::fromStdString(edited ? edited->toString() : stored.toString());
    if (comma)
        text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

// A text that holds nothing but a plain decimal number, such as the digit
// strings some services send for amounts.
std::optional<ZeltoDecimal> plainNumber(const QString& text)
{
    // The whole text must match: "1500" and "-2.5" do, while "", "1,500" and "1e3" stay text.
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(QStringLiteral("-?[0-9]+(?:\\.[0-9]+)?")));
    if (!plain.match(text).hasMatch())
        return std::nullopt;
    return ZeltoDecimal::parse(text.toStdString());
}

// A text field's digits must stay as they are, leading zeros included, so only these kinds have
// their strings read as numbers.
bool isNumberKind(Kind kind)
{
    return kind == Kind::money || kind == Kind::percentage || kind == Kind::integer;
}

const QString kRoleParent = QStringLiteral("roleAutoApprovalBasisPoints");
const QString kMaximumKey = QStringLiteral("maxDiscountBasisPoints");

// The service lists five roles; an organization's rules may hold others
// (a shop's "cajero"), whose limit still applies at the register. Each gets
// a field of its own, after the listed ones, so that no limit is hidden.
void addHeldRoles(Snapshot& snapshot)
{
    const auto parent = snapshot.values.find(kRoleParent);
    if (parent == snapshot.values.end() || parent->second.kind() != Value::Case::object)
        return;
    std::set<QString> listed;
    for (const auto& field : snapshot.fields)
        listed.insert(field.key);
    for (const auto& [role, value] : parent->second.members()) {
        const QString key = kRoleParent + QLatin1Char('.') + role;
        const bool number = value.kind() == Value::Case::number
                            || (value.kind() == Value::Case::string && plainNumber(value.text()));
        // A listed role keeps the service's own field. A blank role or a value that is no number
        // gets no field, but stays in the tree a save sends.
        if (role.trimmed().isEmpty() || !number || listed.count(key))
            continue;
        ZeltoOperationSettingsField field;
        field.key = key;
        field.title = QStringLiteral("Autoaprobación del rol «%1»").arg(role);
        field.kind = Kind::percentage;
        field.maximum = ZeltoDecimal::parse("100");
        snapshot.fields.push_back(std::move(field));
    }
}

// No role may grant alone more than the organization allows at all.
void requireRolesWithinMaximum(const Value::Object& tree, const std::vector<ZeltoOperationSettingsField>& fields)
{
    // Both sides are stored numbers in one unit: with a maximum of 1500, a role at 1500 passes and
    // one at 1501 throws. Without a numeric maximum there is nothing to compare.
    const auto maximum = tree.find(kMaximumKey);
    const auto roles = tree.find(kRoleParent);
    if (maximum == tree.end() || maximum->second.kind() != Value::Case::number || roles == tree.end()
        || roles->second.kind() != Value::Case::object)
        return;
    const auto titled = [&](const QString& key) {
        const auto field = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.key == key; });
        return field == fields.end() ? key : field->title;
    };
    for (const auto& field : fields) {
        if (!field.key.startsWith(kRoleParent + QLatin1Char('.')))
            continue;
        // What follows the parent and its dot is the role, the same split dotted() makes.
        const auto role = roles->second.members().find(field.key.mid(kRoleParent.size() + 1));
        if (role != roles->second.members().end() && role->second.kind() == Value::Case::number
            && role->second.decimal() > maximum->second.decimal())
            throw Error::invalidValue(
                QStringLiteral("«%1» no puede ser mayor que «%2»: ningún rol aprueba solo un descuento que la "
                               "organización no permite.")
                    .arg(field.title, titled(kMaximumKey)));
    }
}

}  // namespace

Snapshot Snapshot::read(const QByteArray& bytes, Section section, bool global, const ZeltoConnectedScope& target)
{
    const JsonValue json = parseJson(bytes);
    object(json, "section");
    requireUniqueKeys(json);
    Snapshot snapshot;
    snapshot.title = requiredString(json, "title");
    snapshot.description = requiredString(json, "description");
    snapshot.scope = requiredString(json, "scope");
    snapshot.branchDocumentId = optionalString(json, "branchDocumentId");
    for (const JsonValue& field : requiredArray(json, "fields"))
        snapshot.fields.push_back(ZeltoOperationSettingsField::fromJson(field));
    const Value values = Value::fromJson(object(required(json, "values"), "values"));
    snapshot.values = values.members();

    // A global or tenant reply carries no branch ID, and a branch reply must carry the target's.
    // `global` is tested first, so asking for the global form of a section that has none is
    // refused whatever the reply says.
    bool belongs = false;
    if (global)
        belongs = Sections::allowsGlobal(section) && !snapshot.branchDocumentId && snapshot.scope == QLatin1String("global");
    else if (Sections::appliesToTenant(section))
        belongs = !snapshot.branchDocumentId && snapshot.scope == QLatin1String("tenant");
    else
        belongs = snapshot.branchDocumentId == target.branchID && snapshot.scope == QLatin1String("branch");
    if (!belongs || snapshot.title.isEmpty() || snapshot.title.size() > 200 || snapshot.description.size() > 3000)
        throw Error::invalidResponse();

    // Equal counts, known keys and no repeats together prove that each expected field came exactly
    // once: a repeated key in place of a missing one keeps the count right but fails at `seen`.
    const auto& expected = Sections::expectedFields(section);
    if (snapshot.fields.size() != expected.size())
        throw Error::invalidResponse();
    std::set<QString> seen;
    for (const auto& field : snapshot.fields) {
        const auto wanted = expected.find(field.key);
        if (wanted == expected.end() || wanted->second != field.kind || !seen.insert(field.key).second
            || field.title.isEmpty() || field.title.size() > 200 || field.lowerBound() > field.upperBound())
            throw Error::invalidResponse();
        if (field.kind == Kind::select) {
            if (!field.options || field.options->empty() || field.options->size() > 500)
                throw Error::invalidResponse();
            std::set<QString> values;
            for (const auto& option : *field.options)
                if (!values.insert(option.value).second)
                    throw Error::invalidResponse();
        }
    }
    // Has to follow the checks above, since the added role keys are not among the expected fields
    // and would upset the count.
    if (section == Section::discounts)
        addHeldRoles(snapshot);
    return snapshot;
}

// The pointer leads into `values` and holds only while they live unchanged. A member stored as
// JSON null is found and gives a value of the null case, not nullptr.
const Value* Snapshot::currentValue(const QString& key) const
{
    const auto parts = dotted(key);
    const auto found = values.find(parts ? parts->first : key);
    if (found == values.end())
        return nullptr;
    if (!parts)
        return &found->second;
    if (found->second.kind() != Value::Case::object)
        return nullptr;
    const auto child = found->second.members().find(parts->second);
    return child == found->second.members().end() ? nullptr : &child->second;
}

ZeltoOperationSettingsDraft Snapshot::draft(const std::optional<QString>& locale) const
{
    const bool comma = locale && QLocale(*locale).decimalPoint() == QLatin1String(",");
    ZeltoOperationSettingsDraft draft;
    for (const auto& field : fields) {
        const Value* value = currentValue(field.key);
        if (field.kind == Kind::toggle) {
            // A missing value, or one other than the boolean true, drafts as off.
            draft[field.key] = Value::boolean(value && value->isBool(true));
            continue;
        }
        // Stays empty for a missing or null value, and for a boolean, object or array under a
        // field edited as text.
        QString text;
        if (value && value->kind() == Value::Case::number) {
            text = numberText(value->decimal(), field.kind, comma);
        } else if (value && value->kind() == Value::Case::string) {
            // A number sent as its digits is the same stored number: drafted
            // undivided, a save of the section would store it a hundredfold.
            const auto number = isNumberKind(field.kind) ? plainNumber(value->text()) : std::nullopt;
            // A percentage sent as "1500" reads as 15 percent, just as the number 1500 does; in a
            // text field the same digits stay "1500".
            text = number ? numberText(*number, field.kind, comma) : value->text();
        }
        draft[field.key] = Value::string(text);
    }
    return draft;
}

Value::Object Snapshot::savedValues(const ZeltoOperationSettingsDraft& draft, Section section) const
{
    Value::Object tree = values;
    for (const auto& field : fields) {
        const auto entry = draft.find(field.key);
        // A field without a draft entry passes nullptr, which leaves the outcome to the field.
        Value stored = field.dataValue(entry == draft.end() ? nullptr : &entry->second);
        const auto parts = dotted(field.key);
        if (!parts) {
            tree[field.key] = std::move(stored);
            continue;
        }
        // Looked up in `tree`, not in `values`, so that fields of one parent add up: the second
        // role joins the first one's new limit instead of bringing back the old one. A parent that
        // is missing or no object gives way to a new object.
        const auto parent = tree.find(parts->first);
        Value::Object members;
        if (parent != tree.end() && parent->second.kind() == Value::Case::object)
            members = parent->second.members();
        members[parts->second] = std::move(stored);
        tree[parts->first] = Value::object(std::move(members));
    }
    // These rules compare fields with each other, so they wait until all are converted. The role
    // rule stands apart because it needs the fields for the titles in its message.
    validate(tree, section);
    if (section == Section::discounts)
        requireRolesWithinMaximum(tree, fields);
    return tree;
}

void Snapshot::validate(const Value::Object& values, Section section)
{
    const auto member = [&](const char* key) -> const Value* {
        const auto found = values.find(QString::fromLatin1(key));
        return found == values.end() ? nullptr : &found->second;
    };
    // A missing or non-text member counts as a mismatch, so callers need no test of their own.
    const auto textMatches = [&](const char* key, const QRegularExpression& pattern) {
        const Value* value = member(key);
        return value && value->kind() == Value::Case::string && pattern.match(value->text()).hasMatch();
    };
    if (section == Section::transfers) {
        static const QRegularExpression prefix(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9]{1,6}")));
        static const QRegularExpression filled(QStringLiteral("."), QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression clabe(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{18}")));
        if (!textMatches("reference_prefix", prefix))
            throw Error::invalidValue(QStringLiteral("El prefijo debe tener entre 1 y 6 letras o números."));
        // The prefix above is required even while transfers are off, the bank details only once
        // `enabled` is true.
        const Value* enabled = member("enabled");
        if (enabled && enabled->isBool(true)
            && (!textMatches("bank_name", filled) || !textMatches("account_holder", filled) || !textMatches("clabe", clabe)))
            throw Error::invalidValue(QStringLiteral("Indica el banco, el titular y una CLABE de 18 dígitos."));
    } else if (section == Section::cash) {
        const Value* warning = member("warningDifferenceCents");
        const Value* note = member("noteRequiredDifferenceCents");
        const Value* approval = member("approvalRequiredDifferenceCents");
        // One amount that is not a number lifts the whole check. Equal neighbours pass: 1000,
        // 5000, 5000 is in order, while 5000, 1000, 9000 is not.
        const auto isNumber = [](const Value* value) { return value && value->kind() == Value::Case::number; };
        if (isNumber(warning) && isNumber(note) && isNumber(approval)
            && (warning->decimal() > note->decimal() || note->decimal() > approval->decimal()))
            throw Error::invalidValue(
                QStringLiteral("Ordena los importes de menor a mayor: advertencia, motivo y autorización."));
    }
}
