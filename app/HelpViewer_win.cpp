// Windows: the system's HTML Help control, loaded at run time (its library is found through
// its registered class, or by name), and the program the .chm type is associated with
// when the control is missing or cannot show the file.
#include "app/HelpViewer.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDir>

#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

namespace talvorn {
namespace {

// The HTML Help interface's commands.
enum HtmlHelpCommand : UINT {
    kDisplayTopic = 0x0000,
    kCloseAll = 0x0012,
    kInitialize = 0x001C,
    kUninitialize = 0x001D,
    kPreTranslateMessage = 0x00FD,
};
using HtmlHelpFunction = HWND(WINAPI *)(HWND, LPCWSTR, UINT, DWORD_PTR);

constexpr wchar_t kControlClassKey[] =
    L"CLSID\\{adb880a6-d8ff-11cf-9377-00aa003b7a11}\\InprocServer32";

// The registered path of the HTML Help control; empty when none is registered.
std::wstring registeredControlPath() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kControlClassKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return {};
    wchar_t path[MAX_PATH] = {};
    DWORD size = sizeof path - sizeof(wchar_t); // room for a terminating zero
    DWORD type = 0;
    const LSTATUS status = RegQueryValueExW(key, nullptr, nullptr, &type,
                                            reinterpret_cast<BYTE *>(path), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    if (type == REG_SZ)
        return path;
    wchar_t expanded[MAX_PATH] = {};
    const DWORD length = ExpandEnvironmentStringsW(path, expanded, MAX_PATH);
    return length > 0 && length <= MAX_PATH ? std::wstring(expanded) : std::wstring();
}

bool chmHasAssociatedProgram() {
    wchar_t program[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    return AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_EXECUTABLE, L".chm", L"open", program,
                             &size) == S_OK;
}

// Once initialised, the control runs on the window's thread and must see its messages
// first, or keyboard use of the help window breaks.
class HelpMessageFilter final : public QAbstractNativeEventFilter {
public:
    explicit HelpMessageFilter(HtmlHelpFunction help) : help_(help) {}
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override {
        if (eventType != "windows_generic_MSG" && eventType != "windows_dispatcher_MSG")
            return false;
        return help_(nullptr, nullptr, kPreTranslateMessage, reinterpret_cast<DWORD_PTR>(message));
    }

private:
    HtmlHelpFunction help_;
};

class HtmlHelpViewer final : public HelpViewer {
public:
    ~HtmlHelpViewer() override { unload(); }

    bool load() override {
        unload();
        const std::wstring registered = registeredControlPath();
        if (!registered.empty())
            library_ = LoadLibraryW(registered.c_str());
        if (!library_)
            library_ = LoadLibraryExW(L"hhctrl.ocx", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (library_) {
            help_ = reinterpret_cast<HtmlHelpFunction>(
                reinterpret_cast<void *>(GetProcAddress(library_, "HtmlHelpW")));
            if (!help_) {
                FreeLibrary(library_);
                library_ = nullptr;
            }
        }
        if (help_) {
            help_(nullptr, nullptr, kInitialize, reinterpret_cast<DWORD_PTR>(&cookie_));
            filter_ = std::make_unique<HelpMessageFilter>(help_);
            if (QCoreApplication *app = QCoreApplication::instance())
                app->installNativeEventFilter(filter_.get());
            return true;
        }
        return chmHasAssociatedProgram();
    }

    void display(const QString &helpFile) override {
        // The full path: the control's own look-up of a bare name depends on the current folder.
        const std::wstring path = QDir::toNativeSeparators(helpFile).toStdWString();
        if (help_ && help_(nullptr, path.c_str(), kDisplayTopic, 0))
            return;
        ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }

    void closeAll() override {
        if (help_)
            help_(nullptr, nullptr, kCloseAll, 0);
    }

private:
    void unload() {
        if (!help_)
            return;
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeNativeEventFilter(filter_.get());
        filter_.reset();
        help_(nullptr, nullptr, kCloseAll, 0);
        help_(nullptr, nullptr, kUninitialize, cookie_);
        help_ = nullptr;
        FreeLibrary(library_);
        library_ = nullptr;
    }

    HMODULE library_ = nullptr;
    HtmlHelpFunction help_ = nullptr;
    DWORD_PTR cookie_ = 0;
    std::unique_ptr<HelpMessageFilter> filter_;
};

} // namespace

std::unique_ptr<HelpViewer> systemHelpViewer() { return std::make_unique<HtmlHelpViewer>(); }

} // namespace talvorn
