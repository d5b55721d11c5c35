/*
 * Turns a JsonValue into compact text by running one JsonStreamWriter over it and taking the
 * result as std::string or QByteArray.
 */
#include "platform/JsonStreamWriter.h"

std::string writeJson(const JsonValue& value, const JsonWriteOptions& options)
{
    JsonStreamWriter writer(options);
    writer.value(value);
    return writer.take();
}

QByteArray writeJsonBytes(const JsonValue& value, const JsonWriteOptions& options)
{
    JsonStreamWriter writer(options);
    writer.value(value);
    return writer.takeBytes();
}
