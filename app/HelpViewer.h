#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QProcess;

namespace talvorn {

// Shows the compiled help file. The window looks for a viewer once at start-up, opens
// the help file on the "Help" button and ends whatever it opened when it closes.
class HelpViewer {
public:
    virtual ~HelpViewer() = default;

    // Finds the viewer; true when help can be shown.
    virtual bool load() = 0;
    // Opens the help file in a new viewer window. A failure is not reported.
    virtual void display(const QString &helpFile) = 0;
    // Ends every viewer window display() opened; returns without waiting long.
    virtual void closeAll() = 0;
};

// The running system's viewer: on Windows its HTML Help viewer, loaded at run time, with the
// program the help file is associated with as the fallback; elsewhere a CHM viewer program.
std::unique_ptr<HelpViewer> systemHelpViewer();

// Finds an executable by name (or checks one given by absolute path); empty when none.
using ExecutableSearch = std::function<QString(const QString &program)>;

// Searches the folders of PATH as it is at the time of the search.
ExecutableSearch searchSystemPath();
// Searches only the given folders.
ExecutableSearch searchFolders(const QStringList &folders);

// The CHM viewers this utility knows, in order of preference.
QStringList knownChmViewers();

// A CHM viewer that is a program of its own: the first of `viewers` the search finds.
// Each window is a child process kept here, so closeAll() can end it.
class ChmViewerProgram final : public HelpViewer {
public:
    explicit ChmViewerProgram(QStringList viewers = knownChmViewers(),
                              ExecutableSearch search = searchSystemPath());
    ~ChmViewerProgram() override;

    ChmViewerProgram(const ChmViewerProgram &) = delete;
    ChmViewerProgram &operator=(const ChmViewerProgram &) = delete;

    bool load() override;
    void display(const QString &helpFile) override;
    void closeAll() override;

    // The viewer load() found; empty before or when none was found.
    const QString &program() const { return program_; }

private:
    QStringList viewers_;
    ExecutableSearch search_;
    QString program_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

} // namespace talvorn
