/*
 * Derives the D-Bus signature of a received value and compares it with the one the caller expects.
 * Both checks compare whole strings, log a mismatch as an error and return false, leaving the
 * caller to drop the message or value.
 */
#include "platform/BusSignature.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>

#include "platform/Log.h"

namespace nw::platform {

QString busSignatureOf(const QVariant& value) {
    const QMetaType type = value.metaType();
    // A QDBusArgument can hold any structure or container, so its C++ type alone tells nothing;
    // the argument itself is asked.
    if (type == QMetaType::fromType<QDBusArgument>()) return value.value<QDBusArgument>().currentSignature();
    if (type == QMetaType::fromType<QDBusVariant>()) return QStringLiteral("v");
    // The basic kinds QtDBus turns into Qt types, and the containers it decodes itself.
    if (const char* signature = QDBusMetaType::typeToSignature(type)) return QString::fromLatin1(signature);
    return {};
}

namespace {

std::string shown(const QString& signature) {
    return signature.isEmpty() ? std::string("nothing") : "\"" + signature.toStdString() + "\"";
}

}  // namespace

bool messageHasSignature(const QDBusMessage& message, const char* signature, const std::string& tag,
                         const std::string& what) {
    // The signature covers all arguments together, so "ss" does not pass for "ssv".
    if (message.signature() == QLatin1String(signature)) return true;
    Log::error(tag + " " + what + " from " + message.service().toStdString() + " carries " +
               shown(message.signature()) + " instead of \"" + signature + "\"; ignored");
    return false;
}

bool valueHasSignature(const QVariant& value, const char* signature, const std::string& tag, const std::string& what) {
    const QString actual = busSignatureOf(value);
    // A type without a D-Bus counterpart has an empty signature here and is logged as "nothing".
    if (actual == QLatin1String(signature)) return true;
    Log::error(tag + " " + what + " is " + shown(actual) + " instead of \"" + signature + "\"; ignored");
    return false;
}

}  // namespace nw::platform
