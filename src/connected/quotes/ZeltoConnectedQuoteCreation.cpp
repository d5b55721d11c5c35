/*
 * Converts a quote creation to and from its journal JSON, leaving the draft to its own converters
 * and writing the cart as one fixed spelling of its UUID.
 */
#include "connected/quotes/ZeltoConnectedQuoteCreation.h"

using namespace ZeltoConnectedJson;

QString quoteCartText(const QUuid& cartID)
{
    return cartID.toString(QUuid::WithoutBraces).toUpper();
}

JsonValue toJson(const ZeltoConnectedQuoteCreation& creation)
{
    JsonValue json(JsonValue::Object{{"cartID", quoteCartText(creation.cartID)}, {"draft", toJson(creation.draft)}});
    if (creation.validity)
        json.append("validity", *creation.validity);
    // Written even when empty, because the reader requires "notes", unlike the validity and the
    // document id.
    json.append("notes", creation.notes);
    if (creation.documentID)
        json.append("documentID", *creation.documentID);
    return json;
}

template <>
ZeltoConnectedQuoteCreation ZeltoConnectedJson::fromJson<ZeltoConnectedQuoteCreation>(const JsonValue& json)
{
    object(json, "creation");
    ZeltoConnectedQuoteCreation creation;
    // QUuid::fromString reports malformed text as a null UUID, so the check below refuses both bad
    // text and the all-zero UUID.
    creation.cartID = QUuid::fromString(requiredString(json, "cartID"));
    if (creation.cartID.isNull())
        throw JsonError("\"cartID\": not a UUID");
    creation.draft = fromJson<ZeltoConnectedQuoteDraft>(required(json, "draft"));
    creation.validity = optionalString(json, "validity");
    creation.notes = requiredString(json, "notes");
    creation.documentID = optionalString(json, "documentID");
    return creation;
}
