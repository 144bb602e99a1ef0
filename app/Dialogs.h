#pragma once

#include <QString>

#include <optional>

namespace talvorn {

// The modal boxes and file dialogs, behind one seam so tests can script them.
class Dialogs {
public:
    enum class Answer { Yes, No, Cancel };

    virtual ~Dialogs() = default;
    virtual void error(const QString &text) = 0;
    virtual void information(const QString &text) = 0;
    // Yes, No and Cancel.
    virtual Answer confirm(const QString &text) = 0;
    // A Qt name filter ("Data Files (*.dat);;All Files (*)"). Nothing when cancelled.
    virtual std::optional<QString> openFileName(const QString &filter) = 0;
    // defaultSuffix is added when the user types a name without an extension.
    virtual std::optional<QString> saveFileName(const QString &filter,
                                                const QString &defaultSuffix) = 0;
};

} // namespace talvorn
