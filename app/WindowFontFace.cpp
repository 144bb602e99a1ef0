/*
 * Picks the window's font family from the installed ones: the first of a fixed preference list
 * found under any capitalisation, returned as installed, else the first family with Sans but not
 * Mono in its name that fixedPitch rejects, else an empty string.
 */
#include "app/DesktopIntegration.h"

namespace talvorn {

QString WindowFontFace(const QStringList &installed,
                       const std::function<bool(const QString &)> &fixedPitch) {
    static const char *const faces[] = {"Segoe UI",        "Tahoma",   "Microsoft Sans Serif",
                                        "MS Sans Serif",   "Arial",    "DejaVu Sans",
                                        "Liberation Sans", "Noto Sans"};
    for (const char *face : faces)
        for (const QString &family : installed)
            if (family.compare(QLatin1String(face), Qt::CaseInsensitive) == 0)
                return family;
    for (const QString &family : installed)
        if (family.contains(QLatin1String("Sans"), Qt::CaseInsensitive) &&
            !family.contains(QLatin1String("Mono"), Qt::CaseInsensitive) && !fixedPitch(family))
            return family;
    return {};
}

} // namespace talvorn
