/*
 * Maps the command line's field names onto ConfigFields and the window's FormField through one
 * fixed table, and converts each field between its text form (--set, read's text output), its JSON
 * form (read --json, write's input) and the struct. Each Field row holds a Kind and, for that
 * kind, a member pointer into ConfigFields; the port has no pointer and is read and written as
 * httpPort directly. Every lookup goes through findField, and every listing walks the table in
 * order, so names, texts and JSON members all come out in the same order. Write checks reuse the
 * window's FormProblems and add octet detail and the port's range.
 */
#include "cli/ConfigFieldNames.h"

#include "config/ConfigMapping.h"
#include "config/ConfigValidation.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <array>
#include <cmath>

namespace talvorn::cli {
namespace {

// Chooses which member pointer of a Field is used: Address uses address, Text uses text, Flag uses
// flag, and Port uses none.
enum class Kind { Address, Text, Flag, Port };

// The port range the window's spin edit admits.

struct Field {
    const char *name;
    Kind kind;
    FormField form;
    // Only the pointer that matches the row's kind is set; the others stay null and are never
    // dereferenced for that row.
    std::array<QString, 4> ConfigFields::*address = nullptr;
    QString ConfigFields::*text = nullptr;
    bool ConfigFields::*flag = nullptr;
};

// Built once, on the first call, as a function-local static; the order of its eleven rows is the
// order that ConfigFieldNames, ConfigFieldTexts and ConfigJsonMembers give.
const std::array<Field, 11> &fieldTable() {
    static const std::array<Field, 11> table = {{
        {"ip", Kind::Address, FormField::IPAddr, &ConfigFields::ipAddr},
        {"gateway", Kind::Address, FormField::GateWayAddr, &ConfigFields::gateWayAddr},
        {"submask", Kind::Address, FormField::SubMaskAddr, &ConfigFields::subMaskAddr},
        {"device-name", Kind::Text, FormField::DeviceName, nullptr, &ConfigFields::deviceName},
        {"ethernet-name", Kind::Text, FormField::EthernetName, nullptr,
         &ConfigFields::ethernetName},
        {"http-port", Kind::Port, FormField::HTTPPort},
        {"user-name", Kind::Text, FormField::HTTPUserName, nullptr, &ConfigFields::httpUserName},
        {"password", Kind::Text, FormField::HTTPPassword, nullptr, &ConfigFields::httpPassword},
        {"dhcp", Kind::Flag, FormField::DHCPEnable, nullptr, nullptr, &ConfigFields::dhcpEnable},
        {"protected-password", Kind::Flag, FormField::ProtectedServerPassword, nullptr, nullptr,
         &ConfigFields::protectedServerPassword},
        {"all-password", Kind::Flag, FormField::AllServerPassword, nullptr, nullptr,
         &ConfigFields::allServerPassword},
    }};
    return table;
}

// Linear search with an exact, case-sensitive match, so "IP" or " ip" finds nothing; null when no
// row has the name.
const Field *findField(const QString &name) {
    for (const Field &field : fieldTable())
        if (name == QLatin1String(field.name))
            return &field;
    return nullptr;
}

// Lists every known name, comma-separated in table order, so the user sees the valid spellings.
QString unknownField(const QString &name) {
    return QStringLiteral("unknown field '%1'; the fields are %2")
        .arg(name, ConfigFieldNames().join(QStringLiteral(", ")));
}

// What a JSON value is, for a message that says what was expected instead.
QString jsonKind(const QJsonValue &value) {
    // The number is shown with 15 significant digits, so 8e80 reads "the number 8e+80" and 80.5
    // reads "the number 80.5".
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return QStringLiteral("the number ") + QString::number(value.toDouble(), 'g', 15);
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    // Undefined falls out of the switch to "nothing".
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

QString addressText(const std::array<QString, 4> &octets) {
    return QStringList(octets.begin(), octets.end()).join(QLatin1Char('.'));
}

// Trimmed and lower-cased first, so " ON " counts as true; any word outside the two lists gives no
// value, and the caller reports it.
std::optional<bool> flagValue(const QString &text) {
    const QString value = text.trimmed().toLower();
    for (const char *yes : {"on", "yes", "true", "1"})
        if (value == QLatin1String(yes))
            return true;
    for (const char *no : {"off", "no", "false", "0"})
        if (value == QLatin1String(no))
            return false;
    return std::nullopt;
}

// One field from its text form, as --set gives it.
QString applyText(ConfigFields &fields, const Field &field, const QString &value) {
    switch (field.kind) {
    case Kind::Address: {
        // Only the count of parts is checked here: "192.168.0" fails with three parts, while
        // "1..2.3" passes with an empty second part, which the write checks later judge.
        const QStringList octets = value.split(QLatin1Char('.'));
        if (octets.size() != 4)
            return QStringLiteral("%1: '%2' is not four numbers with dots, as in 192.168.0.6")
                .arg(QLatin1String(field.name), value);
        // The texts go in as typed; the write checks say whether they are numbers.
        for (std::size_t i = 0; i < 4; ++i)
            (fields.*field.address)[i] = octets.at(qsizetype(i));
        return {};
    }
    case Kind::Text:
        // Composed as the record will store it, so what diff and the checks see is that.
        fields.*field.text = ModuleTextForm(value);
        return {};
    case Kind::Flag: {
        const std::optional<bool> set = flagValue(value);
        if (!set)
            return QStringLiteral("%1: '%2' is not on or off")
                .arg(QLatin1String(field.name), value);
        fields.*field.flag = *set;
        return {};
    }
    case Kind::Port: {
        // Only a failed parse returns here, even though the message names the range; a parsed
        // number outside it is stored and reported by FieldProblemsForWrite.
        const std::optional<std::int32_t> port = ParseIntegerText(value);
        if (!port)
            return QStringLiteral("http-port: '%1' is not a whole number from %2 to %3")
                .arg(value)
                .arg(kFirstHttpPort)
                .arg(kLastHttpPort);
        fields.httpPort = *port;
        return {};
    }
    }
    // Reached only by a Kind value outside the enumeration; it reports nothing.
    return {};
}

} // namespace

// Table order, eleven names, from "ip" through "all-password".
QStringList ConfigFieldNames() {
    QStringList names;
    for (const Field &field : fieldTable())
        names << QLatin1String(field.name);
    return names;
}

// The same name lookup as --set, giving the window's field for a message that blames a source.
std::optional<FormField> FormFieldNamed(const QString &name) {
    if (const Field *field = findField(name))
        return field->form;
    return std::nullopt;
}

bool IsTextField(const QString &name) {
    const Field *field = findField(name);
    return field && field->kind == Kind::Text;
}

// One pair per table row, in table order; diff compares two such lists index by index, so both
// lists must come from this function.
std::vector<std::pair<QString, QString>> ConfigFieldTexts(const ConfigFields &fields) {
    std::vector<std::pair<QString, QString>> texts;
    for (const Field &field : fieldTable()) {
        QString value;
        switch (field.kind) {
        case Kind::Address:
            value = addressText(fields.*field.address);
            break;
        case Kind::Text:
            value = fields.*field.text;
            break;
        case Kind::Flag:
            value = fields.*field.flag ? QStringLiteral("on") : QStringLiteral("off");
            break;
        case Kind::Port:
            value = QString::number(fields.httpPort);
            break;
        }
        texts.emplace_back(QLatin1String(field.name), value);
    }
    return texts;
}

// Splits at the first '=' only, so "password=a=b" sets "a=b"; no '=' (-1) and a leading '=' (0)
// are both rejected.
QString ApplyFieldSetting(ConfigFields &fields, const QString &setting) {
    const qsizetype equals = setting.indexOf(QLatin1Char('='));
    if (equals <= 0)
        return QStringLiteral("--set: '%1' is not FIELD=VALUE").arg(setting);
    const QString name = setting.left(equals).trimmed();
    const Field *field = findField(name);
    if (!field)
        return QStringLiteral("--set: ") + unknownField(name);
    return applyText(fields, *field, setting.mid(equals + 1));
}

// Flags become JSON booleans and the port a JSON number, while addresses and texts stay strings,
// so ApplyConfigJson accepts exactly these types back.
std::vector<JsonMember> ConfigJsonMembers(const ConfigFields &fields) {
    std::vector<JsonMember> members;
    for (const Field &field : fieldTable()) {
        const QString key = QLatin1String(field.name);
        switch (field.kind) {
        case Kind::Address:
            members.push_back({key, addressText(fields.*field.address)});
            break;
        case Kind::Text:
            members.push_back({key, fields.*field.text});
            break;
        case Kind::Flag:
            members.push_back({key, fields.*field.flag});
            break;
        case Kind::Port:
            members.push_back({key, fields.httpPort});
            break;
        }
    }
    return members;
}

// Writes the object by hand to keep the members' order; keys and scalar values are escaped by Qt
// through compact, for example "a\"b" is serialized as ["a\"b"] and the outer brackets are cut
// off.
QByteArray OrderedJson(const std::vector<JsonMember> &members) {
    // QJsonObject sorts its keys; the fields read best in the window's order.
    QByteArray text = "{\n";
    for (std::size_t i = 0; i < members.size(); ++i) {
        // A one-element array is the way to have Qt escape a single value.
        const auto compact = [](const QJsonValue &single) {
            const QByteArray array =
                QJsonDocument(QJsonArray{single}).toJson(QJsonDocument::Compact);
            return array.mid(1, array.size() - 2);
        };
        QByteArray value;
        const QJsonValue &member = members[i].value;
        // An empty array takes the scalar path and prints as [].
        if (member.isArray() && !member.toArray().isEmpty()) {
            // A list (diff's changes, verify's differences): one element a line.
            const QJsonArray elements = member.toArray();
            value = "[\n";
            for (qsizetype e = 0; e < elements.size(); ++e) {
                QByteArray element = compact(elements.at(e));
                // Objects inside a list are written on one line, with their keys in QJsonObject's
                // own order.
                if (elements.at(e).isObject()) {
                    // {"field": "ip", "module": ..., "new": ...}, as image list lays it out.
                    const QJsonObject object = elements.at(e).toObject();
                    element = "{";
                    for (auto it = object.begin(); it != object.end(); ++it)
                        element += (it == object.begin() ? "" : ", ") + compact(it.key()) + ": " +
                                   compact(it.value());
                    element += "}";
                }
                value += "    " + element + (e + 1 < elements.size() ? ",\n" : "\n");
            }
            value += "  ]";
        } else {
            value = compact(member);
        }
        // Keys are escaped the same way as values, by wrapping them in a one-element array and
        // cutting off the brackets.
        QByteArray key = QJsonDocument(QJsonArray{members[i].key}).toJson(QJsonDocument::Compact);
        key = key.mid(1, key.size() - 2);
        text += "  " + key + ": " + value + (i + 1 < members.size() ? ",\n" : "\n");
    }
    text += "}\n";
    return text;
}

// Keys that ApplyConfigJson passes over instead of calling them unknown.
QStringList ModuleJsonKeys() {
    return {QStringLiteral("device"), QStringLiteral("revision"), QStringLiteral("appware"),
            QStringLiteral("serial"), QStringLiteral("mac")};
}

// Walks the keys in QJsonObject's order and stops at the first bad one; fields applied before it
// stay changed in fields, and any key not present keeps its old value.
QString ApplyConfigJson(ConfigFields &fields, const QJsonObject &object) {
    const QStringList moduleKeys = ModuleJsonKeys();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        if (moduleKeys.contains(key))
            continue;
        const Field *field = findField(key);
        if (!field)
            return unknownField(key);
        const QJsonValue value = it.value();
        const QString name = QLatin1String(field->name);
        switch (field->kind) {
        case Kind::Address:
        case Kind::Text:
            // Addresses and texts must both be JSON strings; the refused-character test applies
            // only to texts, then applyText splits an address into its four parts as --set does.
            if (!value.isString())
                return QStringLiteral("%1 must be a string, not %2").arg(name, jsonKind(value));
            // A NUL would cut the text short without a word, and any control character
            // would break the lines it is shown in.
            if (const QString character = FirstRefusedCharacter(ModuleTextForm(value.toString()));
                field->kind == Kind::Text && !character.isEmpty())
                return RefusedCharacterLine(name, character);
            if (const QString error = applyText(fields, *field, value.toString()); !error.isEmpty())
                return error;
            break;
        case Kind::Flag:
            if (!value.isBool())
                return QStringLiteral("%1 must be true or false, not %2")
                    .arg(name, jsonKind(value));
            fields.*field->flag = value.toBool();
            break;
        case Kind::Port: {
            // The -1 default is never used, because a non-number returns at the next check.
            const double number = value.toDouble(-1);
            // The range first: converting a number beyond it (8E80) to an integer is undefined.
            if (!value.isDouble())
                return QStringLiteral("http-port must be a whole number from %1 to %2, not %3")
                    .arg(kFirstHttpPort)
                    .arg(kLastHttpPort)
                    .arg(jsonKind(value));
            // The negated range test also rejects NaN; 80.5 fails the trunc test and 8e80 fails
            // the range, but 70000 passes here and is reported by the write checks.
            if (!(number >= INT32_MIN && number <= INT32_MAX) || number != std::trunc(number))
                return QStringLiteral("http-port: %1 is not a whole number from %2 to %3")
                    .arg(QString::number(number, 'g', 15))
                    .arg(kFirstHttpPort)
                    .arg(kLastHttpPort);
            fields.httpPort = static_cast<int>(number);
            break;
        }
        }
    }
    return {};
}

std::vector<FormProblem> FieldProblemsForWrite(const ConfigFields &fields) {
    std::vector<FormProblem> problems = FormProblems(fields);
    // The window's address lines say only which group is wrong; a command line also says
    // which number of which field, and why.
    for (FormProblem &problem : problems) {
        const auto field = std::ranges::find_if(fieldTable(), [&](const Field &f) {
            return f.kind == Kind::Address && problem.fields == std::vector<FormField>{f.form};
        });
        if (field == fieldTable().end())
            continue;
        const std::array<QString, 4> &octets = fields.*field->address;
        for (std::size_t i = 0; i < octets.size(); ++i) {
            const QString why = OctetProblem(octets[i]);
            if (why.isEmpty())
                continue;
            problem.line += QStringLiteral(": %1 %2: number %3 of 4, %4")
                                .arg(QLatin1String(field->name), addressText(octets))
                                .arg(i + 1)
                                .arg(why);
            break;
        }
    }
    // The port's range is checked here, after the window's checks, because the window's spin edit
    // keeps it in range and ValidateForm never sees a bad port.
    if (fields.httpPort < kFirstHttpPort || fields.httpPort > kLastHttpPort)
        problems.push_back({QStringLiteral("Invalid HTTP Port %1: it must be %2 to %3")
                                .arg(fields.httpPort)
                                .arg(kFirstHttpPort)
                                .arg(kLastHttpPort),
                            {FormField::HTTPPort}});
    return problems;
}

// The lines of FieldProblemsForWrite, in the same order, without the fields they are about.
QStringList CheckFieldsForWrite(const ConfigFields &fields) {
    QStringList lines;
    for (const FormProblem &problem : FieldProblemsForWrite(fields))
        lines << problem.line;
    return lines;
}

} // namespace talvorn::cli
