#include "modules/DeviceEvents.h"

#include <QMetaObject>

#include <windows.h>

#include <dbt.h>

namespace talvorn {
namespace {

// The HID device interface class (HidD_GetHidGuid's answer), written out so that hid.dll
// need not be loaded to ask for it.
constexpr GUID kHidInterfaceClass = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

constexpr wchar_t kWindowClass[] = L"TalvornDeviceEvents";

// HID interfaces arriving and going, from the system's device-change notification to a
// hidden message-only window. Qt's event loop dispatches the thread's messages, so the
// window needs no widget and works in the command-line program as well.
class WindowsDeviceEvents final : public DeviceEvents {
  public:
    static std::unique_ptr<WindowsDeviceEvents> open(QObject *parent) {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &WindowsDeviceEvents::procedure;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = kWindowClass;
        // A second watch in the same program finds the class already there.
        if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return nullptr;
        const HWND window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                            nullptr, instance, nullptr);
        if (!window)
            return nullptr;
        DEV_BROADCAST_DEVICEINTERFACE_W filter{};
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = kHidInterfaceClass;
        const HDEVNOTIFY notification =
            RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        if (!notification) {
            DestroyWindow(window);
            return nullptr;
        }
        return std::unique_ptr<WindowsDeviceEvents>(
            new WindowsDeviceEvents(window, notification, parent));
    }

    ~WindowsDeviceEvents() override {
        UnregisterDeviceNotification(notification_);
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }

  private:
    WindowsDeviceEvents(HWND window, HDEVNOTIFY notification, QObject *parent)
        : DeviceEvents(parent), window_(window), notification_(notification) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_DEVICECHANGE &&
            (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE)) {
            auto *self =
                reinterpret_cast<WindowsDeviceEvents *>(GetWindowLongPtrW(window, GWLP_USERDATA));
            const auto *header = reinterpret_cast<const DEV_BROADCAST_HDR *>(lParam);
            if (self && header && header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
                QString path;
                if (wParam == DBT_DEVICEREMOVECOMPLETE)
                    path = QString::fromWCharArray(
                        reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W *>(lParam)
                            ->dbcc_name);
                // Told from the event loop, not from inside the window procedure.
                QMetaObject::invokeMethod(
                    self, [self, path] { emit self->changed(path); }, Qt::QueuedConnection);
            }
            return TRUE;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    HWND window_;
    HDEVNOTIFY notification_;
};

} // namespace

std::unique_ptr<DeviceEvents> SystemDeviceEvents(QObject *parent) {
    if (std::unique_ptr<WindowsDeviceEvents> events = WindowsDeviceEvents::open(parent))
        return events;
    return std::make_unique<PollingDeviceEvents>(kDevicePollInterval, parent);
}

} // namespace talvorn
