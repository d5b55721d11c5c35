/*
 * Reads a category from one JSON object, where documentId and code are required and name may be
 * absent.
 */
#include "connected/invoicing/ZeltoConnectedInvoiceCategory.h"

#include "connected/invoicing/ZeltoConnectedInvoiceWire.h"

using namespace ZeltoConnectedInvoiceWire;

ZeltoConnectedInvoiceCategory ZeltoConnectedInvoiceCategory::fromJson(const JsonValue& json)
{
    return {requiredText(json, "documentId"), optionalText(json, "name"), requiredText(json, "code")};
}
