#pragma once
// Replies and signals on a bus come from whoever owns a name, or from any client for a broadcast:
// what they carry is checked against the D-Bus signature the program expects before anything is
// decoded, because QtDBus's decoding operators trust the type they are told and read past a value
// of another one. A message of the wrong kind is logged and left alone.
#include <QDBusMessage>
#include <QString>
#include <QVariant>
#include <string>

namespace nw::platform {

// The D-Bus signature of a value as QtDBus handed it over: a structure, an array of structures or
// a dictionary come as a QDBusArgument (its own signature), a variant as QDBusVariant ("v"), the
// basic kinds as their Qt types ("s", "u", "o", "as", "ay"...); empty for anything else.
QString busSignatureOf(const QVariant& value);

// Whether a method reply or a signal carries exactly `signature` (for example "ua{sv}"). When it
// does not, logs `what` (who sent what) under `tag` and returns false.
bool messageHasSignature(const QDBusMessage& message, const char* signature, const std::string& tag,
                         const std::string& what);

// Whether a value (one argument, or one entry of an a{sv} dictionary) has exactly `signature`;
// logs as above when it does not.
bool valueHasSignature(const QVariant& value, const char* signature, const std::string& tag, const std::string& what);

}  // namespace nw::platform
