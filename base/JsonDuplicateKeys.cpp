#include "base/JsonDuplicateKeys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <vector>

namespace talvorn {
namespace {

// A string token, escapes and all, decoded by Qt's own reader so "ip" and "\u0069p" match.
QString decodeString(const QByteArray &token) {
    const QJsonDocument document = QJsonDocument::fromJson("[" + token + "]");
    return document.array().at(0).toString();
}

} // namespace

std::optional<QString> FirstDuplicateKey(const QByteArray &text) {
    // One entry per open container: an object's keys so far; an array has none.
    struct Open {
        bool object = false;
        QSet<QString> keys;
        bool expectKey = false; // in an object, after '{' or ','
    };
    std::vector<Open> open;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        switch (c) {
        case '{':
            open.push_back({true, {}, true});
            break;
        case '[':
            open.push_back({false, {}, false});
            break;
        case '}':
        case ']':
            if (!open.empty())
                open.pop_back();
            break;
        case ',':
            if (!open.empty() && open.back().object)
                open.back().expectKey = true;
            break;
        case '"': {
            const qsizetype start = i;
            for (++i; i < text.size() && text.at(i) != '"'; ++i)
                if (text.at(i) == '\\')
                    ++i;
            if (open.empty() || !open.back().object || !open.back().expectKey)
                break;
            open.back().expectKey = false;
            const QString key = decodeString(text.mid(start, i - start + 1));
            if (open.back().keys.contains(key))
                return key;
            open.back().keys.insert(key);
            break;
        }
        default:
            break;
        }
    }
    return std::nullopt;
}

} // namespace talvorn
