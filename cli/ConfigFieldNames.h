#pragma once

#include "config/ConfigFields.h"
#include "config/ConfigValidation.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace talvorn::cli {

// The configuration's fields as the command line names them: the same names in --set, in
// the JSON that read prints and write takes, and in read's text output.
//   ip gateway submask            "192.168.0.6": four numbers with dots
//   device-name ethernet-name user-name password     text
//   http-port                     a number
//   dhcp protected-password all-password              on / off
QStringList ConfigFieldNames();

// Whether the field of this name holds text (device-name, ethernet-name, user-name,
// password), as opposed to an address, a number or a switch.
bool IsTextField(const QString &name);

// Name and value of every field, in the order above, as text ("on"/"off" for switches).
std::vector<std::pair<QString, QString>> ConfigFieldTexts(const ConfigFields &fields);

// Applies one --set FIELD=VALUE. Empty when applied, else why not. Values are taken as
// typed: whether they pass is for the write checks to say, as in the window.
QString ApplyFieldSetting(ConfigFields &fields, const QString &setting);

// The JSON object of the fields, keys in the order above, followed by nothing else; the
// caller adds its own keys in front (device, serial, ...).
struct JsonMember {
    QString key;
    QJsonValue value;
};
std::vector<JsonMember> ConfigJsonMembers(const ConfigFields &fields);
// An object's members in the order given, indented by two blanks, one a line.
QByteArray OrderedJson(const std::vector<JsonMember> &members);

// Keys read prints that say where the record came from; write passes over them.
QStringList ModuleJsonKeys();

// Fills fields from a JSON object as read --json prints it; a field it does not name keeps
// its value. Empty when every key was understood, else why not.
QString ApplyConfigJson(ConfigFields &fields, const QJsonObject &object);

// The write checks: the window's ValidateForm lines, then the port's range, which the
// window's spin edit keeps (1 to 65534).
QStringList CheckFieldsForWrite(const ConfigFields &fields);
// The same lines, each with the fields it is about, so a message can blame the source
// that gave them their values.
std::vector<FormProblem> FieldProblemsForWrite(const ConfigFields &fields);

// The form's field of a --set, JSON or plan name; none for a name that is no field.
std::optional<FormField> FormFieldNamed(const QString &name);

} // namespace talvorn::cli
